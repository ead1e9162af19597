// The object layer's private entry (lib/session/): who holds the one context
// of the process, decided under the process lock, whether an instance's
// event bridge keeps its environment's event loop alive, and an instance's
// calls off the JavaScript thread (instances/job.h). The layer finds it
// under a symbol-keyed property of the exports, which neither Object.keys nor
// the export list shows; the twenty functions do not know of it.
#pragma once

#include <napi.h>

#include "core/process_lock.h"

namespace kqmedia {

// Attaches the entry to the module's exports.
void attachSessionEntry(Napi::Env env, Napi::Object exports);

// The context is gone (contextDone's steps, whoever ran them): no thread
// holds it any more.
void endContextHold(const ProcessLock& lock);

}  // namespace kqmedia
