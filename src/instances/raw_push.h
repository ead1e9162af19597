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
napi_value mediaRawSetJpg(napi_env env, napi_callback_info info);
Napi::Value mediaRawSetYUV(const Napi::CallbackInfo& info);
napi_value mediaRawSetRGBA(napi_env env, napi_callback_info info);
napi_value mediaRawSetPCM(napi_env env, napi_callback_info info);
Napi::Value mediaRawDone(const Napi::CallbackInfo& info);
