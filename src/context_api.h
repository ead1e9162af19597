// contextInit and contextDone: binding to the media library and releasing it.
#pragma once

#include <napi.h>

namespace kqmedia {

Napi::Value contextInit(const Napi::CallbackInfo& info);
Napi::Value contextDone(const Napi::CallbackInfo& info);

}  // namespace kqmedia
