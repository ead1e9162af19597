// contextInit and contextDone: binding to the media library and releasing it.
#pragma once

#include <napi.h>

#include "core/process_lock.h"

namespace kqmedia {

Napi::Value contextInit(const Napi::CallbackInfo& info);
Napi::Value contextDone(const Napi::CallbackInfo& info);

// contextDone's steps: every live instance is released, then the context.
// `callerEnv` is the environment of the calling thread, null at teardown.
void contextDoneSteps(const ProcessLock& lock, napi_env callerEnv);

}  // namespace kqmedia
