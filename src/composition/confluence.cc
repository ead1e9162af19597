#include "composition/confluence.h"

#include <string>

#include "library/lib_string.h"

int32_t KQMediaConfluence::init(napi_env env, KQMediaContext* context, Napi::Function callback,
                                const std::string& config) {
  static const KQInitSteps steps{"KQMediaConfluence init error", "KQMediaConfluence empty error"};
  int32_t status = prepareInit(env, context, callback, steps, [](const KQMediaContext& c) {
    return c.m_KQMediaCombineInit != nullptr;
  });
  if (status < 0) return status;
  // The library copies what it keeps; the text lives only for the call.
  KQLibString text = KQLibString::fromText(config.c_str());
  status = m_context->m_KQMediaCombineInit(m_trampoline, userPointer(), &text, &m_handle);
  text.destroy();
  if (status < 0) {
    logMessage("KQMediaConfluence error");
  } else {
    logMessage("KQMediaConfluence i_err:%d", status);
  }
  return status;
}

int32_t KQMediaConfluence::done() {
  if (m_context && m_context->m_KQMediaCombineDone) {
    logMessage("KQMediaCombineDone enter");
    m_context->m_KQMediaCombineDone(m_handle);
    logMessage("KQMediaCombineDone end");
  }
  return releaseBridge();
}

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info) {
  static const KQInitMessages messages{"mediaConfluenceInit enter", "mediaConfluenceInit init err%d",
                                       "mediaConfluenceInit init end ", "mediaConfluenceInit end"};
  return runInitHandler<KQMediaConfluence>(info, messages);
}

Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info) {
  static const KQDoneMessages messages{"mediaDone enter", "handle null, error"};
  return runDoneHandler(info, messages);
}

namespace {

// Far beyond any real scene; a longer (sparse) array would only exhaust memory.
constexpr uint32_t kMaxLayers = 1u << 16;

// The handle is converted without a kind test: a non-number leaves its
// exception pending and names no instance.
InstanceLease acquireConfluence(const Napi::Value& handle) {
  return instanceRegistry().acquire(toInt64(handle), kindBit(KQMediaConfluence::kKind));
}

}  // namespace

Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::string answer;
  InstanceLease lease = acquireConfluence(info[0]);
  if (!lease) {
    logMessage("mediaConfluenceGetJpg null, error");
  } else {
    auto* confluence = lease.as<KQMediaConfluence>();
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
  InstanceLease lease = acquireConfluence(info[0]);
  if (!lease) {
    logMessage("null, error");
    return statusValue(env, -1);
  }
  KQLayerRecord record;
  KQPlaneLengths lengths;
  readLayer(env, info[1], record, lengths);

  auto* confluence = lease.as<KQMediaConfluence>();
  int32_t status = -1;
  if (!planesHoldTheirRows(record, lengths)) {
    logMessage("addBackImg plane size error");
  } else if (confluence->m_context && confluence->m_context->m_KQMediaCombineAddBackImg) {
    status = confluence->m_context->m_KQMediaCombineAddBackImg(confluence->m_handle, &record);
  }
  logMessage("addBackImg i_err:%d", status);
  return statusValue(env, status);
}

Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  InstanceLease lease = acquireConfluence(info[0]);
  if (!lease) {
    logMessage("mediaConfluenceProc null, error");
    return statusValue(env, -1);
  }
  // A non-array leaves its exception pending and counts as empty.
  Napi::Array layers = info[1].As<Napi::Array>();
  uint32_t count = layers.Length();
  if (count > kMaxLayers) {
    logMessage("mediaConfluenceProc layer count error %u", count);
    return statusValue(env, -1);
  }

  KQLayerList list;
  bool planesFit = true;
  for (uint32_t i = 0; i < count; ++i) {
    KQLayerRecord record;
    KQPlaneLengths lengths;
    readLayer(env, layers.Get(i), record, lengths);
    if (planesFit && !planesHoldTheirRows(record, lengths)) {
      logMessage("mediaConfluenceProc layer %u plane size error", i);
      planesFit = false;
    }
    list.append(record);
  }

  auto* confluence = lease.as<KQMediaConfluence>();
  int32_t status = -1;
  if (planesFit && confluence->m_context && confluence->m_context->m_KQMediaCombineProc) {
    status = confluence->m_context->m_KQMediaCombineProc(confluence->m_handle, &list);
  }
  return statusValue(env, status);
}
