// The one context of the process: contextInit and contextDone, and the hold
// that the object layer takes on it (session_api.h answers for it). Who holds
// the context is decided here, under the process lock.
#pragma once

#include <napi.h>

#include <cstdint>
#include <string>

#include "core/process_lock.h"

namespace kqmedia {

Napi::Value contextInit(const Napi::CallbackInfo& info);
Napi::Value contextDone(const Napi::CallbackInfo& info);

// contextDone's steps: every live instance is released, then the context,
// and the hold on it ends. `callerEnv` is the environment of the calling
// thread, null at teardown.
void contextDoneSteps(const ProcessLock& lock, napi_env callerEnv);

// What takeContextHold found or did.
struct HoldAnswer {
  // The hold taken (never 0), or 0.
  uint64_t hold = 0;
  int32_t status = 0;
  // A context is in place: held by the thread `heldBy`, or bound outside
  // the layer.
  bool held = false;
  int64_t heldBy = 0;
  bool outside = false;
  // Of a failed bind: which step failed ("load", "resolve" or "init").
  const char* failedStep = nullptr;
};

// Binds the library (contextInit's arguments, in the ANSI form) and takes the
// hold for the thread `threadId` of `env` in one step, or says who holds the
// context. The hold ends with releaseContextHold, with contextDone, or with
// the environment.
HoldAnswer takeContextHold(napi_env env, const std::string& depPath, const std::string& libPath,
                           int32_t logSwitch, int32_t contextParam, const std::string& contextText,
                           int64_t threadId);

// Releases the context (its instances first) when `hold` is the current one;
// false when the context had already gone (contextDone behind the holder's
// back, or a newer hold).
bool releaseContextHold(napi_env env, uint64_t hold);

}  // namespace kqmedia
