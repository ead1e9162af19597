// The one way the module makes its JavaScript functions: a table of names,
// each with the maker that binds its handler. The export table (kqmedia.cc)
// and the object layer's private entry (session_api.cc) are such tables.
#pragma once

#include <napi.h>

namespace kqmedia {

using Handler = Napi::Value (*)(const Napi::CallbackInfo&);
using FunctionMaker = Napi::Function (*)(Napi::Env env, const char* name);

// The handler is bound at compile time: node-addon-api then calls it
// directly, without a per-function record to look up on every call.
template <Handler handler>
Napi::Function wrappedFunction(Napi::Env env, const char* name) {
  return Napi::Function::New<handler>(env, name);
}

// Handlers that take their call straight from Node-API and collect their
// arguments themselves (CallArgs). A failure is reported as
// Napi::Function::New reports it: exception pending, empty function.
template <napi_callback handler>
Napi::Function directFunction(Napi::Env env, const char* name) {
  napi_value function = nullptr;
  if (napi_create_function(env, name, NAPI_AUTO_LENGTH, handler, nullptr, &function) != napi_ok) {
    Napi::Error::New(env).ThrowAsJavaScriptException();
    return Napi::Function();
  }
  return Napi::Function(env, function);
}

struct FunctionEntry {
  const char* name;
  FunctionMaker make;
};

}  // namespace kqmedia
