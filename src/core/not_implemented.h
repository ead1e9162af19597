// Functions whose area is not built yet answer with a JavaScript Error.
#pragma once

#include <napi.h>

inline Napi::Value notImplemented(const Napi::CallbackInfo& info) {
  Napi::Error::New(info.Env(), "not implemented").ThrowAsJavaScriptException();
  return info.Env().Undefined();
}
