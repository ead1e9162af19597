// The module's entry: the two symbols the host looks up, and the export table.
#include <napi.h>

#include <cstdio>

#include "audio/audio_capture.h"
#include "composition/confluence.h"
#include "context_api.h"
#include "core/log.h"
#include "core/no_memory.h"
#include "environment_setup.h"
#include "functions.h"
#include "instances/raw_push.h"
#include "instances/recorder.h"
#include "session_api.h"

namespace kqmedia {

namespace {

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

template <Handler handler>
Napi::Function wrappedFunction(Napi::Env env, const char* name) {
  return guardedFunction<viaCallbackInfo<handler>>(env, name);
}

// The hot setters take their call straight from Node-API and collect their
// arguments themselves (CallArgs).
template <napi_callback handler>
Napi::Function directFunction(Napi::Env env, const char* name) {
  return guardedFunction<handler>(env, name);
}

struct ExportEntry {
  const char* name;
  FunctionMaker make;
};

// The functions in the order of KQ_FUNCTIONS (functions.h).
#define KQ_EXPORT_ENTRY(name, how) {#name, how##Function<name>},
const ExportEntry kExportTable[] = {KQ_FUNCTIONS(KQ_EXPORT_ENTRY)};
#undef KQ_EXPORT_ENTRY

// A failure to create or attach one function leaves its exception pending
// and registration goes on with the next.
Napi::Object registerExports(Napi::Env env, Napi::Object exports) {
  chooseLogOutput();
  noteHost(env);
  prepareEnvironment(env);
  writePlainLine("wrapper init enter");
  for (const ExportEntry& entry : kExportTable) {
    exports.Set(entry.name, entry.make(env, entry.name));
  }
  attachSessionEntry(env, exports);
  writePlainLine("wrapper init end");
  return exports;
}

}  // namespace

}  // namespace kqmedia

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) {
  return NAPI_VERSION;
}

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return kqmedia::registerExports(Napi::Env(env), Napi::Object(env, exports));
}

}  // extern "C"
