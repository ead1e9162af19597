// The raw push instance: JPEG, YUV, RGBA and PCM pushed into the library.
#pragma once

#include <napi.h>

#include "instances/media_base.h"

class KQMediaRawPush : public KQMediaBase {
 public:
  static constexpr InstanceKind kKind = InstanceKind::RawPush;
  int32_t init(napi_env env, KQMediaContext* context, Napi::Function callback,
               const std::string& config) override;
  int32_t done() override;
};

Napi::Value mediaRawInit(const Napi::CallbackInfo& info);
Napi::Value mediaRawSetJpg(const Napi::CallbackInfo& info);
Napi::Value mediaRawSetYUV(const Napi::CallbackInfo& info);
Napi::Value mediaRawSetRGBA(const Napi::CallbackInfo& info);
Napi::Value mediaRawSetPCM(const Napi::CallbackInfo& info);
Napi::Value mediaRawDone(const Napi::CallbackInfo& info);
