// What the module makes in each JavaScript environment it registers in.
#pragma once

#include <node_api.h>

namespace kqmedia {

// Makes the environment's AddonData and what hangs on it. Runs before the
// exports are made: a failed export leaves its exception pending, and while
// one is pending nothing can be made.
void prepareEnvironment(napi_env env);

}  // namespace kqmedia
