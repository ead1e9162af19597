#include "instances/job.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "composition/confluence.h"
#include "composition/data_url.h"
#include "core/log.h"
#include "instances/media_base.h"
#include "instances/push_calls.h"
#include "library/lib_string.h"

namespace kqmedia {

namespace {

constexpr uint32_t kComposeSteps = kStepCompose | kStepPicture | kStepDecodePicture;

// A composition's steps. Without a context, or without an entry point, a
// step's status is -1 and the picture stays empty.
void callComposition(const KQMediaBase& confluence, Job& job) {
  const KQMediaContext* context = confluence.m_context;
  if (job.steps & kStepBackground) {
    job.status = context && context->m_KQMediaCombineAddBackImg
                     ? context->m_KQMediaCombineAddBackImg(confluence.m_handle, job.record)
                     : -1;
  }
  if (job.steps & kStepCompose) {
    job.status = context && context->m_KQMediaCombineProc
                     ? context->m_KQMediaCombineProc(confluence.m_handle, job.list)
                     : -1;
  }
  bool composed = !(job.steps & kStepCompose) || job.status >= 0;
  if ((job.steps & kStepPicture) && composed && context && context->m_KQMediaCombineGetJpg) {
    // The library's string stays the library's: copied, never freed.
    job.picture = std::string(readLibString(context->m_KQMediaCombineGetJpg(confluence.m_handle)));
  }
}

// The job's library call(s), on whichever thread the instance's calls are
// made.
void callLibrary(const KQMediaBase& instance, Job& job) {
  job.ran = true;
  if (job.steps & (kComposeSteps | kStepBackground)) {
    callComposition(instance, job);
  } else {
    job.status = callPush(instance, job.steps, job.push);
  }
}

// Planes start on their own cache line in the block.
constexpr size_t kPlaneAlignment = 64;

size_t aligned(size_t n) {
  return (n + kPlaneAlignment - 1) & ~(kPlaneAlignment - 1);
}

// Copies every plane of the job's layers into one block from the thread's
// spares and points the records at the copies; each plane is copied from
// where its view starts, once. False when no memory could be had.
bool copyPlanes(InstanceThread& thread, Job& job) {
  KQLayerList& list = job.ownList;
  size_t total = 0;
  for (KQLayerRecord* r = list.first; r != list.last; ++r) {
    PlaneLengths s = planeSpans(*r);
    total += aligned(s.y) + aligned(s.u) + aligned(s.v);
  }
  job.copies = thread.takeBlock(total);
  if (!job.copies.bytes)
    return false;
  uint8_t* into = job.copies.bytes.get();
  auto copy = [&into](const uint8_t*& plane, size_t span) {
    if (!plane)
      return;
    std::memcpy(into, plane, span);
    plane = into;
    into += aligned(span);
  };
  for (KQLayerRecord* r = list.first; r != list.last; ++r) {
    if (r->trackStyle != KQTrackStylePlanes)
      continue;
    PlaneLengths s = planeSpans(*r);
    copy(r->pY, s.y);
    copy(r->pU, s.u);
    copy(r->pV, s.v);
  }
  return true;
}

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

bool exceptionPending(napi_env env) {
  bool pending = false;
  return napi_is_exception_pending(env, &pending) == napi_ok && pending;
}

// The instance that a lease holds, when its asynchronous calls may be made
// from this environment; else null, with an exception pending.
KQMediaBase* callerInstance(napi_env env, const InstanceLease& lease) {
  auto* instance = leasedInstance<KQMediaBase>(lease);
  if (instance->m_env != env) {
    napi_throw_error(env, "ERR_KQMEDIA_THREAD",
                     "an instance's asynchronous calls are made from the JavaScript thread that "
                     "created it");
    return nullptr;
  }
  return instance;
}

napi_value queue(napi_env env, InstanceThread& thread, std::unique_ptr<Job> job) {
  napi_value promise = nullptr;
  if (napi_create_promise(env, &job->deferred, &promise) != napi_ok) {
    if (job->taken)
      napi_delete_reference(env, job->taken);
    return nullptr;
  }
  thread.submit(std::move(job));
  return promise;
}

// Where a push's memory argument starts and how many bytes it has: an
// ArrayBuffer, a typed array or a DataView. False for anything else.
bool memoryOf(napi_env env, napi_value value, const uint8_t*& bytes, size_t& length) {
  void* data = nullptr;
  bool is = false;
  if (napi_is_arraybuffer(env, value, &is) == napi_ok && is) {
    if (napi_get_arraybuffer_info(env, value, &data, &length) != napi_ok)
      return false;
  } else if (napi_is_typedarray(env, value, &is) == napi_ok && is) {
    napi_typedarray_type type;
    size_t count = 0;
    if (napi_get_typedarray_info(env, value, &type, &count, &data, nullptr, nullptr) != napi_ok)
      return false;
    length = count * elementSize(type);
  } else if (napi_is_dataview(env, value, &is) == napi_ok && is) {
    if (napi_get_dataview_info(env, value, &length, &data, nullptr, nullptr) != napi_ok)
      return false;
  } else {
    return false;
  }
  bytes = static_cast<const uint8_t*>(data);
  return true;
}

// The bytes the library reads for a push or write step, from its numbers
// and the memory's length; -1 when they would reach past the memory.
int64_t bytesRead(uint32_t step, const int32_t (&n)[3], size_t length) {
  switch (step) {
    case kStepPushRgba: {
      int64_t spans = rgbaSpan(n[0], n[1], n[2]);
      return spans >= 0 && static_cast<uint64_t>(spans) <= length ? spans : -1;
    }
    case kStepPushJpeg:
    case kStepWrite:
      return n[0] >= 0 && static_cast<size_t>(n[0]) <= length ? n[0] : -1;
    case kStepPushPcm:
      return length / 4 <= static_cast<size_t>(INT32_MAX) ? static_cast<int64_t>(length / 4 * 4)
                                                          : -1;
    default:
      return 0;
  }
}

KindMask kindOfStep(uint32_t step) {
  return step == kStepWrite ? kindBit(InstanceKind::Recorder) : kindBit(InstanceKind::RawPush);
}

}  // namespace

void runJob(Job& job) {
  {
    InstanceLease lease =
        instanceRegistry().acquire(static_cast<int64_t>(job.handle), kMediaBaseKinds);
    if (!lease)
      return;
    callLibrary(*leasedInstance<KQMediaBase>(lease), job);
  }
  // Decoded after the lease is given back: a release need not wait for it.
  std::string bytes;
  if ((job.steps & kStepDecodePicture) && decodeBase64DataUrl(job.picture, bytes)) {
    job.picture.swap(bytes);
    job.decoded = true;
  }
}

int32_t runNow(const InstanceLease& lease, Job& job) {
  auto* instance = leasedInstance<KQMediaBase>(lease);
  if (InstanceThread* thread = instance->thread()) {
    job.handle = instance->m_instanceHandle;
    thread->runAndWait(job);
    // Thrown here, on the JavaScript thread, to the handler's edge.
    if (job.outOfMemory)
      throw std::bad_alloc();
    return job.ran ? job.status : -1;
  }
  callLibrary(*instance, job);
  return job.status;
}

int32_t runOnThread(const InstanceLease& lease, uint32_t step, const PushArgs& args) {
  Job job;
  job.steps = step;
  job.push = args;
  return runNow(lease, job);
}

void settleJob(napi_env env, Job& job) {
  if (job.taken) {
    napi_delete_reference(env, job.taken);
    job.taken = nullptr;
  }
  napi_value value = nullptr;
  bool composed = !(job.steps & kStepCompose) || job.status >= 0;
  if (job.outOfMemory) {
    // Left null: rejected with the allocation failure below.
  } else if (!job.ran) {
    value = nullValue(env);
  } else if ((job.steps & kStepPicture) && composed) {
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

napi_value composeSubmit(napi_env env, napi_callback_info info) {
  size_t argc = 3;
  napi_value args[3] = {nullptr, nullptr, nullptr};
  if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok)
    return nullptr;
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  for (size_t i = argc; i < 3; ++i) args[i] = undefined;

  int64_t handle = handleFromValue(Napi::Value(env, args[0]));
  uint32_t steps = 0;
  if (napi_get_value_uint32(env, args[2], &steps) != napi_ok) {
    napi_throw_type_error(env, nullptr, "composeSubmit: steps must be a number");
    return nullptr;
  }
  if (exceptionPending(env))
    return nullptr;
  if (!acquireConfluence(handle))
    return settledPromise(env, nullValue(env));

  auto job = std::make_unique<Job>();
  job->handle = static_cast<InstanceHandle>(handle);
  job->steps = steps & kComposeSteps;
  if (job->steps & kStepCompose) {
    bool readable = readLayerList(env, args[1], job->ownList);
    if (exceptionPending(env))
      return nullptr;
    if (!readable)
      return settledPromise(env, int32Value(env, -1));
    job->list = &job->ownList;
  }

  // Looked up again: the layers' getters may have released the composition.
  InstanceLease lease = acquireConfluence(handle);
  if (!lease)
    return settledPromise(env, nullValue(env));
  KQMediaBase* confluence = callerInstance(env, lease);
  InstanceThread* thread = confluence ? ensureThread(*confluence, env) : nullptr;
  if (!thread)
    return nullptr;
  if ((job->steps & kStepCompose) && !copyPlanes(*thread, *job)) {
    napi_throw_range_error(env, nullptr, "no memory for the copies of the planes");
    return nullptr;
  }
  return queue(env, *thread, std::move(job));
}

namespace {

bool isPushStep(uint32_t step) {
  return step == kStepPushRgba || step == kStepPushJpeg || step == kStepPushYuv ||
         step == kStepPushPcm || step == kStepWrite;
}

// pushSubmit's numbers into the job; false, with an exception pending, for
// arguments that the layer would never pass.
bool readPushArgs(napi_env env, const napi_value (&args)[8], Job& job, bool& taken) {
  int64_t handle = 0;
  if (napi_get_value_int64(env, args[0], &handle) != napi_ok ||
      napi_get_value_uint32(env, args[1], &job.steps) != napi_ok ||
      napi_get_value_bool(env, args[3], &taken) != napi_ok ||
      napi_get_value_int32(env, args[4], &job.push.numbers[0]) != napi_ok ||
      napi_get_value_int32(env, args[5], &job.push.numbers[1]) != napi_ok ||
      napi_get_value_int32(env, args[6], &job.push.numbers[2]) != napi_ok ||
      napi_get_value_int64(env, args[7], &job.push.pass) != napi_ok) {
    napi_throw_type_error(env, nullptr, "pushSubmit: a number or a boolean was expected");
    return false;
  }
  if (!isPushStep(job.steps)) {
    napi_throw_range_error(env, nullptr, "pushSubmit: no such step");
    return false;
  }
  job.handle = static_cast<InstanceHandle>(handle);
  return true;
}

// Keeps the job's bytes until it has run: the layer's own ArrayBuffer is
// held, not copied (nothing else can reach it); anything else is copied into
// a block of the thread's. False, with an exception pending, when neither
// can be had.
bool holdBytes(napi_env env, InstanceThread& thread, Job& job, napi_value data, bool taken,
               const uint8_t* bytes) {
  if (taken) {
    job.push.bytes = bytes;
    return napi_create_reference(env, data, 1, &job.taken) == napi_ok;
  }
  if (job.push.length == 0)
    return true;
  job.copies = thread.takeBlock(job.push.length);
  if (!job.copies.bytes) {
    napi_throw_range_error(env, nullptr, "no memory for the copy of the data");
    return false;
  }
  std::memcpy(job.copies.bytes.get(), bytes, job.push.length);
  job.push.bytes = job.copies.bytes.get();
  return true;
}

}  // namespace

napi_value pushSubmit(napi_env env, napi_callback_info info) {
  size_t argc = 8;
  napi_value args[8] = {};
  if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok)
    return nullptr;
  if (argc < 8) {
    napi_throw_type_error(env, nullptr, "pushSubmit: eight arguments are expected");
    return nullptr;
  }
  auto job = std::make_unique<Job>();
  bool taken = false;
  if (!readPushArgs(env, args, *job, taken))
    return nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (job->steps != kStepPushYuv && !memoryOf(env, args[2], bytes, length)) {
    napi_throw_type_error(env, nullptr, "pushSubmit: data must be memory");
    return nullptr;
  }
  // Measured here, in the call that took the address: never past the memory.
  int64_t read = bytesRead(job->steps, job->push.numbers, length);
  InstanceLease lease =
      instanceRegistry().acquire(static_cast<int64_t>(job->handle), kindOfStep(job->steps));
  if (!lease)
    return settledPromise(env, nullValue(env));
  if (read < 0)
    return settledPromise(env, int32Value(env, -1));
  KQMediaBase* instance = callerInstance(env, lease);
  InstanceThread* thread = instance ? ensureThread(*instance, env) : nullptr;
  if (!thread)
    return nullptr;
  job->push.length = static_cast<size_t>(read);
  if (!holdBytes(env, *thread, *job, args[2], taken, bytes))
    return nullptr;
  return queue(env, *thread, std::move(job));
}

napi_value jobSteps(napi_env env) {
  struct Named {
    const char* name;
    uint32_t step;
  };
  const Named steps[] = {
      {"compose", kStepCompose},
      {"picture", kStepPicture},
      {"decodePicture", kStepDecodePicture},
      {"pushRgba", kStepPushRgba},
      {"pushJpeg", kStepPushJpeg},
      {"pushYuv", kStepPushYuv},
      {"pushPcm", kStepPushPcm},
      {"write", kStepWrite},
  };
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok)
    return nullptr;
  for (const Named& named : steps) {
    napi_value value = nullptr;
    if (napi_create_uint32(env, named.step, &value) != napi_ok ||
        napi_set_named_property(env, object, named.name, value) != napi_ok)
      return nullptr;
  }
  return napi_object_freeze(env, object) == napi_ok ? object : nullptr;
}

}  // namespace kqmedia
