// The one way the module makes its JavaScript functions: a table of names,
// each with the maker that binds its handler. The export table (kqmedia.cc)
// and the object layer's private entry (session_api.cc) are such tables.
#pragma once

#include <napi.h>

#include "core/no_memory.h"

namespace kqmedia {

using Handler = Napi::Value (*)(const Napi::CallbackInfo&);
using FunctionMaker = Napi::Function (*)(Napi::Env env, const char* name);

// A node-addon-api handler as a Node-API callback, as Napi::Function::New
// makes it: the handler is bound at compile time, so it is called directly,
// without a per-function record to look up on every call.
template <Handler handler>
napi_value viaCallbackInfo(napi_env env, napi_callback_info info) {
  Napi::CallbackInfo callbackInfo(env, info);
  return handler(callbackInfo);
}

// The function made for a callback, its allocation failures thrown as
// JavaScript errors (core/no_memory.h). A failure is reported as
// Napi::Function::New reports it: exception pending, empty function.
template <napi_callback handler>
Napi::Function guardedFunction(Napi::Env env, const char* name) {
  napi_value function = nullptr;
  if (napi_create_function(env, name, NAPI_AUTO_LENGTH, withoutBadAlloc<handler>, nullptr,
                           &function) != napi_ok) {
    Napi::Error::New(env).ThrowAsJavaScriptException();
    return Napi::Function();
  }
  return Napi::Function(env, function);
}

// A handler that reads its call through node-addon-api's CallbackInfo.
template <Handler handler>
Napi::Function wrappedFunction(Napi::Env env, const char* name) {
  return guardedFunction<viaCallbackInfo<handler>>(env, name);
}

// A handler that takes its call straight from Node-API and collects its
// arguments itself (CallArgs): the hot setters, and the private entry's
// calls made that way.
template <napi_callback handler>
Napi::Function directFunction(Napi::Env env, const char* name) {
  return guardedFunction<handler>(env, name);
}

struct FunctionEntry {
  const char* name;
  FunctionMaker make;
};

}  // namespace kqmedia
