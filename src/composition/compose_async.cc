/*
 * Turns a JavaScript call into a job for the composition's own thread, and the finished job into
 * the outcome of a promise. composeSubmit reads the handle, steps and layers, copies the planes,
 * creates the promise and queues the job; settleJob later runs on the JavaScript thread to settle
 * it. Until submit takes the job, composeSubmit owns it, so an early return frees it with its
 * copies.
 */
#include "composition/compose_async.h"

#include <cstring>
#include <memory>

#include "composition/confluence.h"

namespace kqmedia {

namespace {

// Planes start on their own cache line in the block.
constexpr size_t kPlaneAlignment = 64;

// Rounds up to a multiple of 64: 0 stays 0, 150 becomes 192.
size_t aligned(size_t n) {
  return (n + kPlaneAlignment - 1) & ~(kPlaneAlignment - 1);
}

// The bytes the library may read from each plane of a YUV layer: what
// planesHoldTheirRows checked against the plane's length.
struct PlaneSpans {
  size_t y = 0;
  size_t u = 0;
  size_t v = 0;
};

PlaneSpans spansOf(const KQLayerRecord& record) {
  PlaneSpans spans;
  if (record.trackStyle != 0)
    return spans;
  auto rows = static_cast<size_t>(record.srcHeight);
  // Chroma rows round up: 5 rows of Y go with 3 of U and of V.
  size_t chromaRows = (rows + 1) / 2;
  spans.y = record.pY ? static_cast<size_t>(record.nYStride) * rows : 0;
  spans.u = record.pU ? static_cast<size_t>(record.nUStride) * chromaRows : 0;
  spans.v = record.pV ? static_cast<size_t>(record.nVStride) * chromaRows : 0;
  return spans;
}

// Copies every plane of the job's layers into one block from the thread's
// spares and points the records at the copies. False when no memory could
// be had.
bool copyPlanes(ComposeThread& thread, ComposeJob& job) {
  KQLayerList& list = job.ownList;
  size_t total = 0;
  // This pass must add up exactly what the copying pass advances by, or the copies would overrun
  // the block. With 5 rows and strides of 100, 50 and 50, the spans 500, 150 and 150 take 512 +
  // 192 + 192 = 896 bytes, and the planes start at 0, 512 and 704.
  for (KQLayerRecord* r = list.first; r != list.last; ++r) {
    PlaneSpans s = spansOf(*r);
    total += aligned(s.y) + aligned(s.u) + aligned(s.v);
  }
  job.planes = thread.takeBlock(total);
  if (!job.planes.bytes)
    return false;
  uint8_t* into = job.planes.bytes.get();
  // Takes the record's pointer by reference, so that the record ends up pointing at the copy; a
  // null plane stays null and uses no room.
  auto copy = [&into](const uint8_t*& plane, size_t span) {
    if (!plane)
      return;
    std::memcpy(into, plane, span);
    plane = into;
    into += aligned(span);
  };
  for (KQLayerRecord* r = list.first; r != list.last; ++r) {
    PlaneSpans s = spansOf(*r);
    if (r->trackStyle != 0)
      continue;
    copy(r->pY, s.y);
    copy(r->pU, s.u);
    copy(r->pV, s.v);
  }
  return true;
}

// Lets a call that ends without a job still answer with a promise, already resolved.
napi_value settledPromise(napi_env env, napi_value value) {
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  if (napi_create_promise(env, &deferred, &promise) != napi_ok)
    return nullptr;
  napi_resolve_deferred(env, deferred, value);
  return promise;
}

napi_value nullValue(napi_env env) {
  napi_value value = nullptr;
  napi_get_null(env, &value);
  return value;
}

napi_value int32Value(napi_env env, int32_t n) {
  napi_value value = nullptr;
  napi_create_int32(env, n, &value);
  return value;
}

// The value an asynchronous job's promise settles with (see composeSubmit).
void settleJob(napi_env env, ComposeJob& job) {
  napi_value value = nullptr;
  // A failed compose step makes the promise settle with its negative status, even when a picture
  // was asked for.
  bool composed = !(job.steps & ComposeJob::kCompose) || job.status >= 0;
  if (job.outOfMemory) {
    // Left null: rejected with the allocation failure below.
  } else if (!job.ran) {
    value = nullValue(env);
  } else if ((job.steps & ComposeJob::kPicture) && composed) {
    // What the job holds decides here, not what was asked for: a picture that was not decoded is
    // passed on as text.
    if (job.decoded) {
      napi_create_buffer_copy(env, job.picture.size(), job.picture.data(), nullptr, &value);
    } else {
      napi_create_string_utf8(env, job.picture.data(), job.picture.size(), &value);
    }
  } else {
    value = int32Value(env, job.status);
  }
  if (value) {
    napi_resolve_deferred(env, job.deferred, value);
    return;
  }
  // Only memory can have failed; the promise still settles.
  napi_value error = nullptr;
  napi_value message = nullptr;
  napi_value code = nullptr;
  napi_create_string_utf8(env, "kqmedia: out of memory", NAPI_AUTO_LENGTH, &message);
  napi_create_string_utf8(env, "ERR_MEMORY_ALLOCATION_FAILED", NAPI_AUTO_LENGTH, &code);
  napi_create_error(env, code, message, &error);
  napi_reject_deferred(env, job.deferred, error);
}

}  // namespace

napi_value composeSubmit(napi_env env, napi_callback_info info) {
  size_t argc = 3;
  napi_value args[3] = {nullptr, nullptr, nullptr};
  if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok)
    return nullptr;
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  for (size_t i = argc; i < 3; ++i) args[i] = undefined;

  int64_t handle = handleFromValue(Napi::Value(env, args[0]));
  int32_t steps = 0;
  if (napi_get_value_int32(env, args[2], &steps) != napi_ok) {
    napi_throw_type_error(env, nullptr, "composeSubmit: steps must be a number");
    return nullptr;
  }
  bool pending = false;
  // Stops at an exception that converting the handle left pending.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending)
    return nullptr;
  // The lease ends with this test: the layers' getters may release the composition, and a release
  // waits for every lease.
  if (!acquireConfluence(handle))
    return settledPromise(env, nullValue(env));

  auto job = std::make_unique<ComposeJob>();
  // The mask drops kBackground, whose record this job never sets. Steps 11 (1 + 2 + 8) give
  // compose and picture here, and decoding below.
  job->steps = static_cast<uint8_t>(steps & (ComposeJob::kCompose | ComposeJob::kPicture));
  job->decodePicture = (steps & kSubmitDecodePicture) != 0;
  if (job->steps & ComposeJob::kCompose) {
    bool readable = readLayerList(env, args[1], job->ownList);
    // Tested before the result, since readLayerList can return true with an exception pending, as
    // it does for a non-array. Layers refused without an exception resolve to -1.
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending)
      return nullptr;
    if (!readable)
      return settledPromise(env, int32Value(env, -1));
    job->list = &job->ownList;
  }

  // Looked up again: the layers' getters may have released the composition.
  InstanceLease lease = acquireConfluence(handle);
  if (!lease)
    return settledPromise(env, nullValue(env));
  auto* confluence = leasedInstance<KQMediaConfluence>(lease);
  // The promise is created in the caller's environment but settled in the one the thread was made
  // for, so the two must be the same.
  if (confluence->m_env != env) {
    napi_throw_error(env, "ERR_KQMEDIA_THREAD",
                     "a composition's asynchronous calls are made from the JavaScript thread that "
                     "created it");
    return nullptr;
  }
  ComposeThread* thread = confluence->ensureThread(env, settleJob);
  if (!thread)
    return nullptr;
  if ((job->steps & ComposeJob::kCompose) && !copyPlanes(*thread, *job)) {
    napi_throw_range_error(env, nullptr, "no memory for the copies of the planes");
    return nullptr;
  }
  napi_value promise = nullptr;
  // Created last, because a failure after this point would leave a promise that nobody settles.
  // The deferred must be set before submit: the thread takes a job without one for a synchronous
  // job, which it neither settles nor frees.
  if (napi_create_promise(env, &job->deferred, &promise) != napi_ok)
    return nullptr;
  thread->submit(std::move(job));
  return promise;
}

}  // namespace kqmedia
