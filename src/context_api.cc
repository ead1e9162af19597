#include "context_api.h"

#include "core/args.h"
#include "core/log.h"
#include "instances/registry.h"
#include "library/ansi.h"
#include "library/context.h"
#include "session_api.h"

namespace kqmedia {

Napi::Value contextInit(const Napi::CallbackInfo& info) {
  // Every argument is read whatever state the context is in, so a wrong kind
  // leaves its exception pending even when nothing else happens.
  // The paths stay UTF-8: the loader takes every name (the log shows their
  // ANSI form). The context text goes to the library in the ANSI code page.
  std::string depPath = toUtf8(info[0]);
  std::string libPath = toUtf8(info[1]);
  int32_t logSwitch = toInt32(info[2]);
  int32_t contextParam = toInt32(info[3]);
  std::string contextText = utf8ToAnsi(toUtf8(info[4]).c_str());

  ProcessLock lock;
  int32_t status = contextInitLocked(lock, depPath, libPath, logSwitch, contextParam, contextText);
  return statusValue(info.Env(), status);
}

Napi::Value contextDone(const Napi::CallbackInfo& info) {
  ProcessLock lock;
  contextDoneSteps(lock, info.Env());
  return statusValue(info.Env(), 0);
}

void contextDoneSteps(const ProcessLock& lock, napi_env callerEnv) {
  logMessage("contextDone kernal enter");
  // Instances keep the context and the library may call back for them, so
  // they go before the library is finished and unloaded.
  instanceRegistry().releaseAll(lock, callerEnv);
  contextDoneLocked(lock);
  endContextHold(lock);
}

}  // namespace kqmedia
