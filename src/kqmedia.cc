// The module's entry: the two symbols the host looks up, and the export table.
#include <napi.h>

#include <cstdio>

#include "audio/audio_capture.h"
#include "composition/confluence.h"
#include "context_api.h"
#include "core/function_table.h"
#include "core/log.h"
#include "environment_setup.h"
#include "functions.h"
#include "instances/raw_push.h"
#include "instances/recorder.h"
#include "session_api.h"

namespace kqmedia {

namespace {

// The functions in the order of KQ_FUNCTIONS (functions.h).
#define KQ_EXPORT_ENTRY(name, how) {#name, how##Function<name>},
const FunctionEntry kExportTable[] = {KQ_FUNCTIONS(KQ_EXPORT_ENTRY)};
#undef KQ_EXPORT_ENTRY

// A failure to create or attach one function leaves its exception pending
// and registration goes on with the next.
Napi::Object registerExports(Napi::Env env, Napi::Object exports) {
  chooseLogOutput();
  noteHost(env);
  prepareEnvironment(env);
  writePlainLine("wrapper init enter");
  for (const FunctionEntry& entry : kExportTable) {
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
