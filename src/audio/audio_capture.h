// Audio capture: device list, opening, reading and closing through the library.
#pragma once

#include <napi.h>

#include "library/context.h"

// A plain record: no events, no bridge. Every answer reaches JavaScript
// through a result callback before the function returns.
struct KQMediaAudCap {
  KQMediaContext* m_context = nullptr;
  void* m_handle = nullptr;
};

Napi::Value mediaAudCapInit(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapStart(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapRead(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapDone(const Napi::CallbackInfo& info);
