// The object layer's private entry (lib/session/): a table of its functions.
// Who holds the one context of the process (context_api.h decides it),
// whether an instance's event bridge keeps its environment's event loop
// alive, an instance's calls off the JavaScript thread and their steps
// (instances/job.h), the RGBA push that measures its picture, and the stop of
// library calls at exit. The layer finds it under a symbol-keyed property of
// the exports, which neither Object.keys nor the export list shows; the
// twenty functions do not know of it.
#pragma once

#include <napi.h>

namespace kqmedia {

// Attaches the entry to the module's exports.
void attachSessionEntry(Napi::Env env, Napi::Object exports);

}  // namespace kqmedia
