// The composition instance and the submission of its layers.
#pragma once

#include <napi.h>

#include "composition/layer_reader.h"
#include "instances/media_base.h"

class KQMediaConfluence : public KQMediaBase {
 public:
  static constexpr InstanceKind kKind = InstanceKind::Confluence;
  int32_t init(napi_env env, KQMediaContext* context, Napi::Function callback,
               const std::string& config) override;
  int32_t done() override;
};

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceAddBackImg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info);
