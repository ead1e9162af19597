#include "composition/confluence.h"

#include <string>
#include <vector>

#include "instances/job.h"

namespace kqmedia {

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info) {
  return runInitHandler<KQMediaConfluence>(info);
}

Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<ConfluenceTraits>(info);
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

// The library call of a synchronous handler, for a composition that is
// still live once its layers have been read. -1 when it is gone.
int32_t callIfLive(int64_t handle, Job& job) {
  InstanceLease lease = acquireConfluence(handle);
  return lease ? runNow(lease, job) : -1;
}

}  // namespace

Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Job job;
  job.steps = kStepPicture;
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
    Job job;
    job.steps = kStepBackground;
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
    Job job;
    job.steps = kStepCompose;
    job.list = &list;
    status = callIfLive(handle, job);
  }
  return statusValue(env, status);
}

}  // namespace kqmedia
