// The module's entry: the two symbols the host looks up, and the export table.
#include <napi.h>

#include <cstdio>

#include "audio/audio_capture.h"
#include "composition/confluence.h"
#include "core/context_api.h"
#include "core/log.h"
#include "instances/raw_push.h"
#include "instances/recorder.h"

namespace {

using Handler = Napi::Value (*)(const Napi::CallbackInfo&);

struct ExportEntry {
  const char* name;
  Handler handler;
};

// The twenty functions, in registration order.
const ExportEntry kExportTable[] = {
    {"contextInit", contextInit},
    {"contextDone", contextDone},
    {"mediaAudCapInit", mediaAudCapInit},
    {"mediaAudCapStart", mediaAudCapStart},
    {"mediaAudCapRead", mediaAudCapRead},
    {"mediaAudCapDone", mediaAudCapDone},
    {"mediaRawInit", mediaRawInit},
    {"mediaRawSetJpg", mediaRawSetJpg},
    {"mediaRawSetYUV", mediaRawSetYUV},
    {"mediaRawSetRGBA", mediaRawSetRGBA},
    {"mediaRawSetPCM", mediaRawSetPCM},
    {"mediaRawDone", mediaRawDone},
    {"mediaRecoderInit", mediaRecoderInit},
    {"mediaRecoderWrite", mediaRecoderWrite},
    {"mediaRecoderDone", mediaRecoderDone},
    {"mediaConfluenceInit", mediaConfluenceInit},
    {"mediaConfluenceDone", mediaConfluenceDone},
    {"mediaConfluenceGetJpg", mediaConfluenceGetJpg},
    {"mediaConfluenceAddBackImg", mediaConfluenceAddBackImg},
    {"mediaConfluenceProc", mediaConfluenceProc},
};

// A failure to create or attach one function leaves its exception pending
// and registration goes on with the next.
Napi::Object registerExports(Napi::Env env, Napi::Object exports) {
  writePlainLine("wrapper init enter");
  for (const ExportEntry& entry : kExportTable) {
    exports.Set(entry.name, Napi::Function::New(env, entry.handler, entry.name));
  }
  writePlainLine("wrapper init end");
  return exports;
}

}  // namespace

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) {
  return NAPI_VERSION;
}

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return registerExports(Napi::Env(env), Napi::Object(env, exports));
}

}  // extern "C"
