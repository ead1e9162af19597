// The raw push instance: JPEG, YUV, RGBA and PCM pushed into the library.
#pragma once

#include <napi.h>

#include "instances/media_base.h"

namespace kqmedia {

// The raw push kind, in the shape of instances/kind.h.
struct RawPushTraits {
  static constexpr InstanceKind kKind = InstanceKind::RawPush;
  static constexpr KindMask kReleases = kMediaBaseKinds;
  static constexpr auto kCreate = &KQMediaContext::m_KQMediaRawInit;
  static constexpr auto kRelease = &KQMediaContext::m_KQMediaRawDown;
  static constexpr InitMessages kInit{"mediaRawInit enter", "mediaRawInit init err%d",
                                      "mediaRawInit end", nullptr};
  static constexpr DoneMessages kDone{"mediaRawDone enter", "handle null, error"};
  static constexpr CreateMessages kCreateSteps{
      "KQMediaRawPush init error", "m_context m_KQMediaRawInit empty error",
      "m_KQMediaRawInit error", "m_KQMediaRawInit i_err:%d"};
  static constexpr ReleaseMessages kReleaseSteps{"m_KQMediaRawDown enter", "m_KQMediaRawDown end"};
};

class KQMediaRawPush final : public KQMediaKind<RawPushTraits> {};

Napi::Value mediaRawInit(const Napi::CallbackInfo& info);
napi_value mediaRawSetJpg(napi_env env, napi_callback_info info);
Napi::Value mediaRawSetYUV(const Napi::CallbackInfo& info);
napi_value mediaRawSetRGBA(napi_env env, napi_callback_info info);
napi_value mediaRawSetPCM(napi_env env, napi_callback_info info);
// The object layer's RGBA push (its private entry): mediaRawSetRGBA's
// arguments, refused (-1, with the log line "setRGBA size error") when the
// picture its three integers describe spans more than the buffer's bytes.
napi_value pushRgbaMeasured(napi_env env, napi_callback_info info);
Napi::Value mediaRawDone(const Napi::CallbackInfo& info);

}  // namespace kqmedia
