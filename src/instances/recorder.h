// The recorder instance: blocks of data handed to the library's recorder.
#pragma once

#include <napi.h>

#include "instances/media_base.h"

class KQMediaRecorder : public KQMediaBase {
 public:
  static constexpr InstanceKind kKind = InstanceKind::Recorder;
  int32_t init(napi_env env, KQMediaContext* context, Napi::Function callback,
               const std::string& config) override;
  int32_t done() override;
};

Napi::Value mediaRecoderInit(const Napi::CallbackInfo& info);
napi_value mediaRecoderWrite(napi_env env, napi_callback_info info);
Napi::Value mediaRecoderDone(const Napi::CallbackInfo& info);
