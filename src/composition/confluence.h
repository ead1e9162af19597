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

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceAddBackImg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info);

}  // namespace kqmedia
