#include "composition/confluence.h"

#include <string>
#include <vector>

#include "library/lib_string.h"

namespace kqmedia {

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info) {
  return runInitHandler<KQMediaConfluence>(info);
}

Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<ConfluenceTraits>(info);
}

namespace {

// Far beyond any real scene; a longer (sparse) array would only exhaust memory.
constexpr uint32_t kMaxLayers = 1u << 16;

// The handle is converted without a kind test (handleFromValue): a
// non-number leaves its exception pending and, like a fraction, names no
// instance.
InstanceLease acquireConfluence(int64_t handle) {
  return instanceRegistry().acquire(handle, kindBit(KQMediaConfluence::kKind));
}

// Whether the number names a live composition now. No lease is kept while
// layers are read: their getters run JavaScript, which may release the
// instance or the whole context, and a release waits for every lease.
bool namesConfluence(int64_t handle) {
  return static_cast<bool>(acquireConfluence(handle));
}

// Calls the library for a composition that is still live once its layers
// have been read; -1 when it is gone or lacks the entry point.
template <typename Call>
int32_t callIfLive(int64_t handle, Call call) {
  InstanceLease lease = acquireConfluence(handle);
  if (!lease)
    return -1;
  auto* confluence = leasedInstance<KQMediaConfluence>(lease);
  if (!confluence->m_context)
    return -1;
  return call(*confluence->m_context, confluence->m_handle);
}

}  // namespace

Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::string answer;
  InstanceLease lease = acquireConfluence(handleFromValue(info[0]));
  if (!lease) {
    logMessage("mediaConfluenceGetJpg null, error");
  } else {
    auto* confluence = leasedInstance<KQMediaConfluence>(lease);
    if (confluence->m_context && confluence->m_context->m_KQMediaCombineGetJpg) {
      // The library's string stays the library's: copied, never freed.
      answer = std::string(
          readLibString(confluence->m_context->m_KQMediaCombineGetJpg(confluence->m_handle)));
    }
  }
  // The length is explicit, so zero bytes inside the answer survive.
  return Napi::String::New(env, answer.data(), answer.size());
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
    status = callIfLive(handle, [&](const KQMediaContext& context, void* libHandle) {
      if (!context.m_KQMediaCombineAddBackImg)
        return -1;
      return context.m_KQMediaCombineAddBackImg(libHandle, &record);
    });
  }
  logMessage("addBackImg i_err:%d", status);
  return statusValue(env, status);
}

Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int64_t handle = handleFromValue(info[0]);
  if (!namesConfluence(handle)) {
    logMessage("mediaConfluenceProc null, error");
    return statusValue(env, -1);
  }
  // A non-array leaves its exception pending and counts as empty.
  napi_value layers = info[1];
  uint32_t count = 0;
  if (napi_get_array_length(env, layers, &count) != napi_ok) {
    throwTypeError(env, "layers is not an array");
    count = 0;
  }
  if (count > kMaxLayers) {
    logMessage("mediaConfluenceProc layer count error %u", count);
    return statusValue(env, -1);
  }

  LayerKeys keys(env, count);
  KQLayerList list;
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
  bool planesFit = true;
  for (uint32_t i = 0; i < count && planesFit; ++i) {
    PlaneLengths lengths;
    takePlaneAddresses(env, planes[i], list.first[i], lengths);
    if (!planesHoldTheirRows(list.first[i], lengths)) {
      logMessage("mediaConfluenceProc layer %u plane size error", i);
      planesFit = false;
    }
  }

  int32_t status = -1;
  if (planesFit) {
    status = callIfLive(handle, [&](const KQMediaContext& context, void* libHandle) {
      if (!context.m_KQMediaCombineProc)
        return -1;
      return context.m_KQMediaCombineProc(libHandle, &list);
    });
  }
  return statusValue(env, status);
}

}  // namespace kqmedia
