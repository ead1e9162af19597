#include "composition/confluence.h"

#include "core/not_implemented.h"

Napi::Value mediaConfluenceInit(const Napi::CallbackInfo& info) { return notImplemented(info); }
Napi::Value mediaConfluenceDone(const Napi::CallbackInfo& info) { return notImplemented(info); }
Napi::Value mediaConfluenceGetJpg(const Napi::CallbackInfo& info) { return notImplemented(info); }
Napi::Value mediaConfluenceAddBackImg(const Napi::CallbackInfo& info) {
  return notImplemented(info);
}
Napi::Value mediaConfluenceProc(const Napi::CallbackInfo& info) { return notImplemented(info); }
