// Audio capture: device list, opening, reading and closing through the library.
#pragma once

#include <napi.h>

Napi::Value mediaAudCapInit(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapStart(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapRead(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapDone(const Napi::CallbackInfo& info);
