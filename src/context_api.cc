#include "context_api.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "core/args.h"
#include "core/log.h"
#include "instances/registry.h"
#include "library/ansi.h"
#include "library/context.h"

namespace kqmedia {

namespace {

// The thread (worker_threads' threadId) that holds the context, or is
// binding it to hold it; -1 when no thread does. Written under the process
// lock, read without it: an open that finds a holder is refused at once, and
// never waits for the holder's library to load or unload.
std::atomic<int64_t> g_holdingThread{-1};

// Everything below is read and written under the process lock.

// The last hold given. A hold is a number from this counter, so it is never
// given twice, and a late caller can never mistake a newer hold for its own.
uint64_t g_lastHold = 0;
// Each hold whose environment still has its teardown hook, with that
// environment. A hook can only be removed on its own environment's thread.
std::vector<std::pair<uint64_t, napi_env>>* g_hooks =
    new std::vector<std::pair<uint64_t, napi_env>>;

void* hookArgument(uint64_t hold) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(hold));
}

bool isHeld(uint64_t hold) {
  return hold != 0 && g_mediaContext && g_mediaContext->m_holder == hold;
}

// False when the hold had no hook (any more) in that environment.
bool forgetHook(const ProcessLock&, uint64_t hold, napi_env env) {
  auto found = std::find(g_hooks->begin(), g_hooks->end(), std::make_pair(hold, env));
  if (found == g_hooks->end())
    return false;
  g_hooks->erase(found);
  return true;
}

// The environment that took a hold ends (its thread exits, throws or is
// terminated, or the process ends) without releasing it: the context goes
// with it, so that another thread can open one afterwards.
void onHolderTeardown(void* argument) {
  auto hold = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(argument));
  ProcessLock lock;
  g_hooks->erase(std::remove_if(g_hooks->begin(), g_hooks->end(),
                                [&](const auto& hook) { return hook.first == hold; }),
                 g_hooks->end());
  if (isHeld(hold))
    contextDoneSteps(lock, nullptr);
}

bool everyEntryPointResolved(const KQMediaContext& context) {
#define KQMEDIA_SLOT_SET(name) &&context.m_##name
  return true KQ_ENTRY_POINTS(KQMEDIA_SLOT_SET);
#undef KQMEDIA_SLOT_SET
}

// The step at which a failed record's contextInit stopped: the addon could
// not load a library or find an entry point, or the library's KQContextInit
// answered the status.
const char* failedStep(const KQMediaContext& context, bool wantedDep) {
  if ((wantedDep && !context.m_depModule) || !context.m_libModule)
    return "load";
  return everyEntryPointResolved(context) ? "init" : "resolve";
}

}  // namespace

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
  g_holdingThread.store(-1, std::memory_order_release);
}

// Binds and holds in one step under the lock, or says who holds: no thread
// can bind between the check and the bind.
HoldAnswer takeContextHold(napi_env env, const std::string& depPath, const std::string& libPath,
                           int32_t logSwitch, int32_t contextParam, const std::string& contextText,
                           int64_t threadId) {
  HoldAnswer answer;
  answer.heldBy = g_holdingThread.load(std::memory_order_acquire);
  if (answer.heldBy >= 0) {
    answer.held = true;
    return answer;
  }
  ProcessLock lock;
  answer.heldBy = g_holdingThread.load(std::memory_order_relaxed);
  if (answer.heldBy >= 0) {
    answer.held = true;
    return answer;
  }
  if (KQMediaContext* context = g_mediaContext) {
    if (context->m_initialized) {
      answer.outside = true;
      return answer;
    }
    // A record left by someone's failed contextInit binds nothing and would
    // refuse this one; it is cleared as contextDone clears it.
    contextDoneSteps(lock, env);
  }
  // Other threads' opens are refused from here on, while the library loads.
  g_holdingThread.store(threadId, std::memory_order_release);
  answer.status = contextInitLocked(lock, depPath, libPath, logSwitch, contextParam, contextText);
  if (answer.status < 0) {
    if (g_mediaContext)
      answer.failedStep = failedStep(*g_mediaContext, !depPath.empty());
    // What the failed attempt left would refuse the next one.
    contextDoneSteps(lock, env);
    return answer;
  }
  answer.hold = ++g_lastHold;
  g_mediaContext->m_holder = answer.hold;
  if (napi_add_env_cleanup_hook(env, onHolderTeardown, hookArgument(answer.hold)) == napi_ok)
    g_hooks->emplace_back(answer.hold, env);
  return answer;
}

bool releaseContextHold(napi_env env, uint64_t hold) {
  bool released = false;
  bool hooked = false;
  {
    ProcessLock lock;
    hooked = forgetHook(lock, hold, env);
    if (isHeld(hold)) {
      contextDoneSteps(lock, env);
      released = true;
    }
  }
  if (hooked)
    napi_remove_env_cleanup_hook(env, onHolderTeardown, hookArgument(hold));
  return released;
}

}  // namespace kqmedia
