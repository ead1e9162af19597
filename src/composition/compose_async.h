// The call of the object layer's private entry (session_api.h) through
// which kqmedia/session makes a composition's asynchronous calls:
// composeSubmit(handle, layers, steps) queues one job on the composition's
// thread (compose_thread.h) and returns its promise.
#pragma once

#include <node_api.h>

namespace kqmedia {

// Steps of composeSubmit, as bits: compose the layers, then fetch the
// picture answer, as text or as the bytes of its base64 data: URL.
enum ComposeSubmitStep : int32_t {
  kSubmitCompose = 1,
  kSubmitPicture = 2,
  kSubmitDecodePicture = 8,
};

// The promise settles with: null when the composition was released before
// the job's turn came (or the handle named none); the status when only the
// layers were asked for, or when composing them failed (negative); else the
// picture, a string, or a Buffer when it was decoded. The layers are read
// and checked as mediaConfluenceProc reads them, and their planes copied,
// before it returns: the caller's buffers are free again at once.
napi_value composeSubmit(napi_env env, napi_callback_info info);

}  // namespace kqmedia
