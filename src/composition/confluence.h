// The composition instance and the submission of its layers.
#pragma once

#include <napi.h>

#include "composition/layer_reader.h"
#include "instances/media_base.h"

namespace kqmedia {

// The composition kind, in the shape of instances/kind.h.
struct ConfluenceTraits {
  static constexpr InstanceKind kKind = InstanceKind::Confluence;
  static constexpr KindMask kReleases = kMediaBaseKinds;
  static constexpr auto kCreate = &KQMediaContext::m_KQMediaCombineInit;
  static constexpr auto kRelease = &KQMediaContext::m_KQMediaCombineDone;
  static constexpr InitMessages kInit{"mediaConfluenceInit enter", "mediaConfluenceInit init err%d",
                                      "mediaConfluenceInit init end ", "mediaConfluenceInit end"};
  static constexpr DoneMessages kDone{"mediaDone enter", "handle null, error"};
  static constexpr CreateMessages kCreateSteps{
      "KQMediaConfluence init error", "KQMediaConfluence empty error", "KQMediaConfluence error",
      "KQMediaConfluence i_err:%d"};
  static constexpr ReleaseMessages kReleaseSteps{"KQMediaCombineDone enter",
                                                 "KQMediaCombineDone end"};
};

class KQMediaConfluence final : public KQMediaKind<ConfluenceTraits> {};

// The composition that a number names, leased; a null lease when it names
// no live one.
InstanceLease acquireConfluence(int64_t handle);

// Reads the layers of a mediaConfluenceProc call into `list`, plane
// addresses taken last and plane lengths checked. False, with the reason
// logged, when the library must not be called with them; a failed read
// leaves its exception pending, as mediaConfluenceProc's reads do.
bool readLayerList(napi_env env, napi_value layers, KQLayerList& list);

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceAddBackImg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info);

}  // namespace kqmedia
