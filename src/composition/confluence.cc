#include "composition/confluence.h"

#include <new>
#include <string>
#include <vector>

#include "composition/data_url.h"
#include "library/lib_string.h"

namespace kqmedia {

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info) {
  return runInitHandler<KQMediaConfluence>(info);
}

Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<ConfluenceTraits>(info);
}

namespace {

// Set while releaseBeforeDelivery runs on this thread: the host removes the
// hook itself once it has run.
thread_local bool t_inReleaseHook = false;

// The environment cleanup hook of a composition with a thread. Added after
// the thread's delivery function was made, so it runs before the host's
// teardown of that function (hooks run newest first): the thread is joined
// and the function released while it is still whole.
void releaseBeforeDelivery(void* handle) {
  ProcessLock lock;
  t_inReleaseHook = true;
  instanceRegistry().release(lock, static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)),
                             kindBit(KQMediaConfluence::kKind), nullptr);
  t_inReleaseHook = false;
}

void* hookArg(InstanceHandle handle) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

}  // namespace

int32_t KQMediaConfluence::done(const ProcessLock& lock) {
  ComposeThread* thread = m_thread.exchange(nullptr, std::memory_order_acq_rel);
  if (!thread)
    return KQMediaKind::done(lock);
  // A hook can only be removed on its environment's thread; one left behind
  // (a release from another thread) finds the handle gone when it runs.
  if (thread->onJsThread() && !t_inReleaseHook)
    napi_remove_env_cleanup_hook(thread->env(), releaseBeforeDelivery, hookArg(m_instanceHandle));
  // No call is inside the library now (the registry waited for the leases);
  // the jobs still queued find the composition released and make none.
  thread->finish([](void* self) { static_cast<KQMediaConfluence*>(self)->callRelease(); }, this);
  delete thread;
  return releaseBridge(lock);
}

ComposeThread* KQMediaConfluence::ensureThread(napi_env env, SettleJob settle) {
  if (ComposeThread* existing = thread())
    return existing;
  ComposeThread* made = ComposeThread::start(env, m_instanceHandle, runConfluenceJob, settle);
  if (!made)
    return nullptr;
  ComposeThread* expected = nullptr;
  if (m_thread.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    napi_add_env_cleanup_hook(env, releaseBeforeDelivery, hookArg(m_instanceHandle));
    return made;
  }
  // Another call made one first; this one has had no job.
  made->finish(nullptr, nullptr);
  delete made;
  return expected;
}

// The handle is converted without a kind test (handleFromValue): a
// non-number leaves its exception pending and, like a fraction, names no
// instance.
InstanceLease acquireConfluence(int64_t handle) {
  return instanceRegistry().acquire(handle, kindBit(KQMediaConfluence::kKind));
}

namespace {

// Far beyond any real scene; a longer (sparse) array would only exhaust memory.
constexpr uint32_t kMaxLayers = 1u << 16;

// Whether the number names a live composition now. No lease is kept while
// layers are read: their getters run JavaScript, which may release the
// instance or the whole context, and a release waits for every lease.
bool namesConfluence(int64_t handle) {
  return static_cast<bool>(acquireConfluence(handle));
}

// A job's library calls, on whichever thread the composition's calls are
// made. Without a context, or without an entry point, a step's status is -1
// and the picture stays empty.
void callLibrary(const KQMediaConfluence& confluence, ComposeJob& job) {
  job.ran = true;
  const KQMediaContext* context = confluence.m_context;
  if (job.steps & ComposeJob::kBackground) {
    job.status = context && context->m_KQMediaCombineAddBackImg
                     ? context->m_KQMediaCombineAddBackImg(confluence.m_handle, job.record)
                     : -1;
  }
  if (job.steps & ComposeJob::kCompose) {
    job.status = context && context->m_KQMediaCombineProc
                     ? context->m_KQMediaCombineProc(confluence.m_handle, job.list)
                     : -1;
  }
  bool composed = !(job.steps & ComposeJob::kCompose) || job.status >= 0;
  if ((job.steps & ComposeJob::kPicture) && composed && context &&
      context->m_KQMediaCombineGetJpg) {
    // The library's string stays the library's: copied, never freed.
    job.picture = std::string(readLibString(context->m_KQMediaCombineGetJpg(confluence.m_handle)));
  }
}

// The library call of a synchronous handler, for a composition that is
// still live once its layers have been read: on its thread when it has one
// (after the calls queued there), else right here. -1 when it is gone.
int32_t callIfLive(int64_t handle, ComposeJob& job) {
  InstanceLease lease = acquireConfluence(handle);
  if (!lease)
    return -1;
  auto* confluence = leasedInstance<KQMediaConfluence>(lease);
  if (ComposeThread* thread = confluence->thread()) {
    thread->runAndWait(job);
    // Thrown here, on the JavaScript thread, to the handler's edge.
    if (job.outOfMemory)
      throw std::bad_alloc();
    return job.ran ? job.status : -1;
  }
  callLibrary(*confluence, job);
  return job.status;
}

}  // namespace

void runConfluenceJob(InstanceHandle handle, ComposeJob& job) {
  {
    InstanceLease lease = acquireConfluence(static_cast<int64_t>(handle));
    if (!lease)
      return;
    callLibrary(*leasedInstance<KQMediaConfluence>(lease), job);
  }
  // Decoded after the lease is given back: a release need not wait for it.
  std::string bytes;
  if (job.decodePicture && decodeBase64DataUrl(job.picture, bytes)) {
    job.picture.swap(bytes);
    job.decoded = true;
  }
}

Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  ComposeJob job;
  job.steps = ComposeJob::kPicture;
  if (callIfLive(handleFromValue(info[0]), job) < 0)
    logMessage("mediaConfluenceGetJpg null, error");
  // The length is explicit, so zero bytes inside the answer survive.
  return Napi::String::New(env, job.picture.data(), job.picture.size());
}

Napi::Value mediaConfluenceAddBackImg(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int64_t handle = handleFromValue(info[0]);
  if (!namesConfluence(handle)) {
    logMessage("null, error");
    return statusValue(env, -1);
  }
  LayerKeys keys(env, 1);
  KQLayerRecord record;
  LayerPlanes planes;
  PlaneLengths lengths;
  readLayer(env, keys, info[1], record, planes);
  takePlaneAddresses(env, planes, record, lengths);

  int32_t status = -1;
  if (!planesHoldTheirRows(record, lengths)) {
    logMessage("addBackImg plane size error");
  } else {
    ComposeJob job;
    job.steps = ComposeJob::kBackground;
    job.record = &record;
    status = callIfLive(handle, job);
  }
  logMessage("addBackImg i_err:%d", status);
  return statusValue(env, status);
}

bool readLayerList(napi_env env, napi_value layers, KQLayerList& list) {
  // A non-array leaves its exception pending and counts as empty.
  uint32_t count = 0;
  if (napi_get_array_length(env, layers, &count) != napi_ok) {
    throwTypeError(env, "layers is not an array");
    count = 0;
  }
  if (count > kMaxLayers) {
    logMessage("mediaConfluenceProc layer count error %u", count);
    return false;
  }

  LayerKeys keys(env, count);
  list.reserve(count);
  std::vector<LayerPlanes> planes(count);
  for (uint32_t i = 0; i < count; ++i) {
    // A hole reads as undefined; once an exception is pending every read
    // fails, and the reader takes the null element as one that fails too.
    napi_value layer = nullptr;
    if (napi_get_element(env, layers, i, &layer) != napi_ok) {
      throwTypeError(env, "layer element read failed");
      layer = nullptr;
    }
    readLayer(env, keys, layer, list.appendDefault(), planes[i]);
  }
  // Only now, with every getter run, are the plane addresses taken: a later
  // layer's getter may have shrunk or detached an earlier layer's buffer.
  for (uint32_t i = 0; i < count; ++i) {
    PlaneLengths lengths;
    takePlaneAddresses(env, planes[i], list.first[i], lengths);
    if (!planesHoldTheirRows(list.first[i], lengths)) {
      logMessage("mediaConfluenceProc layer %u plane size error", i);
      return false;
    }
  }
  return true;
}

Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int64_t handle = handleFromValue(info[0]);
  if (!namesConfluence(handle)) {
    logMessage("mediaConfluenceProc null, error");
    return statusValue(env, -1);
  }
  KQLayerList list;
  int32_t status = -1;
  if (readLayerList(env, info[1], list)) {
    ComposeJob job;
    job.steps = ComposeJob::kCompose;
    job.list = &list;
    status = callIfLive(handle, job);
  }
  return statusValue(env, status);
}

}  // namespace kqmedia
