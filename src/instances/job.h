// One library call of an instance, as a job: made here (from the object
// layer's private entry, session_api.h, or from a synchronous handler), run
// here on the instance's thread (instance_thread.h) or on the JavaScript
// thread, and settled here. The thread only queues, runs and delivers jobs.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string>

#include "composition/layer_record.h"
#include "instances/instance_thread.h"
#include "instances/registry.h"

namespace kqmedia {

class KQMediaBase;

// What a job asks of the library, as bits. The layer reads them from the
// private entry (`steps`). A composition's steps combine (compose, then
// fetch the picture answer, as text or as the bytes of its base64 data:
// URL); every other step is a call of its own.
enum JobStep : uint32_t {
  kStepCompose = 1u << 0,
  kStepPicture = 1u << 1,
  kStepDecodePicture = 1u << 2,
  kStepBackground = 1u << 3,
  kStepPushRgba = 1u << 4,
  kStepPushJpeg = 1u << 5,
  kStepPushYuv = 1u << 6,
  kStepPushPcm = 1u << 7,
  kStepWrite = 1u << 8,
};

// A push's or a write's bytes, and its numbers: width, height and stride of
// RGBA; sample rate, channels and bits of PCM; width and height of YUV.
struct PushArgs {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  int32_t numbers[3] = {0, 0, 0};
  int64_t pass = 0;
};

struct Job {
  InstanceHandle handle = 0;
  uint32_t steps = 0;

  // A composition's layers: the caller's (a synchronous call, which waits)
  // or the job's own, whose planes point into `copies` (an asynchronous
  // one); the background's record.
  const KQLayerList* list = nullptr;
  const KQLayerRecord* record = nullptr;
  KQLayerList ownList;

  PushArgs push;

  // What keeps an asynchronous job's bytes until it has run: a block of
  // copies from the thread's spares, or the ArrayBuffer that the layer took
  // over from the caller (nobody else holds it).
  MemoryBlock copies;
  napi_ref taken = nullptr;

  // Whether the library was called: false when the instance had been
  // released before the job's turn came.
  bool ran = false;
  int32_t status = 0;
  // The picture answer's bytes, or the JPEG decoded from it.
  std::string picture;
  bool decoded = false;
  // The answer did not fit in memory (std::bad_alloc on the thread).
  bool outOfMemory = false;

  // An asynchronous job's promise, settled on the JavaScript thread.
  napi_deferred deferred = nullptr;
  // A synchronous job: set once it has run.
  bool finished = false;
};

// The instance's thread: the library call(s) of the job, for the instance
// that its handle names if that is still live.
void runJob(Job& job);
// The JavaScript thread: settles an asynchronous job's promise and lets go
// of what held its bytes.
void settleJob(napi_env env, Job& job);

// A synchronous handler's call, under its lease: on the instance's thread
// when it has one (after the calls queued there), else right here. -1 when
// the instance was released before the job's turn came.
int32_t runNow(const InstanceLease& lease, Job& job);
// A push's or write's call on the instance's thread (see runPushNow in
// push_calls.h).
int32_t runOnThread(const InstanceLease& lease, uint32_t step, const PushArgs& args);

// The object layer's asynchronous calls. composeSubmit(handle, layers,
// steps) and pushSubmit(handle, step, data, taken, a, b, c, pass) queue one
// job on the instance's thread and return its promise, which settles with:
// null when the instance was released before the job's turn came (or the
// handle named none); the status; or, for a composition's picture, the
// answer, a string, or a Buffer when it was decoded. The layers and the
// bytes are read and checked before the call returns, and copied unless
// `taken` says that the layer took the ArrayBuffer over: the caller's
// memory is free again at once.
napi_value composeSubmit(napi_env env, napi_callback_info info);
napi_value pushSubmit(napi_env env, napi_callback_info info);
// The steps, as the object { compose, picture, decodePicture, pushRgba,
// pushJpeg, pushYuv, pushPcm, write }; null when it could not be made.
napi_value jobSteps(napi_env env);

}  // namespace kqmedia
