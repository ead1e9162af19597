#include "audio/audio_capture.h"

#include "core/not_implemented.h"

Napi::Value mediaAudCapInit(const Napi::CallbackInfo& info) { return notImplemented(info); }
Napi::Value mediaAudCapStart(const Napi::CallbackInfo& info) { return notImplemented(info); }
Napi::Value mediaAudCapRead(const Napi::CallbackInfo& info) { return notImplemented(info); }
Napi::Value mediaAudCapDone(const Napi::CallbackInfo& info) { return notImplemented(info); }
