// The composition instance and the submission of its layers.
#pragma once

#include <napi.h>

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceAddBackImg(const Napi::CallbackInfo& info);
Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info);
