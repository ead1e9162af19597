#include "session_api.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "context_api.h"
#include "core/args.h"
#include "core/exit_guard.h"
#include "core/no_memory.h"
#include "core/process_lock.h"
#include "instances/job.h"
#include "instances/media_base.h"
#include "instances/raw_push.h"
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

// The process is about to exit (the layer calls it from the host's exit
// function): the addon's threads make no new library call from now on, and
// this returns once the calls inside have.
napi_value stopCallsForExit(napi_env, napi_callback_info) {
  exit_guard::stopCalls();
  return nullptr;
}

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

uint64_t holdFromValue(const Napi::Value& value) {
  int64_t hold = handleFromValue(value);
  return hold > 0 ? static_cast<uint64_t>(hold) : 0;
}

struct HoldAnswer {
  uint64_t hold = 0;
  int32_t status = 0;
  // A context is in place: held by the thread `heldBy`, or bound outside
  // the layer.
  bool held = false;
  int64_t heldBy = 0;
  bool outside = false;
  // Of a failed bind: which step failed.
  const char* failedStep = nullptr;
};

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

// Binds and holds in one step under the lock, or says who holds: no thread
// can bind between the check and the bind.
HoldAnswer takeHold(napi_env env, const std::string& depPath, const std::string& libPath,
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

// holdContext(depPath, libPath, logSwitch, contextParam, contextText,
// threadId) → { hold, status } when it bound, { status, failedStep } when
// contextInit failed ('load', 'resolve' or 'init'; nothing is left bound), { heldBy: threadId } or
// { outside: true } when a context is in place. The layer has checked the kinds.
Napi::Value holdContext(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  // The paths stay UTF-8: the loader takes every name (the log shows their
  // ANSI form). The context text goes to the library in the ANSI code page.
  std::string depPath = toUtf8(info[0]);
  std::string libPath = toUtf8(info[1]);
  int32_t logSwitch = toInt32(info[2]);
  int32_t contextParam = toInt32(info[3]);
  std::string contextText = utf8ToAnsi(toUtf8(info[4]).c_str());
  int64_t threadId = toInt64(info[5]);
  if (env.IsExceptionPending())
    return env.Undefined();
  HoldAnswer answer =
      takeHold(env, depPath, libPath, logSwitch, contextParam, contextText, threadId);
  Napi::Object result = Napi::Object::New(env);
  if (answer.hold != 0)
    result.Set("hold", Napi::Number::New(env, static_cast<double>(answer.hold)));
  if (answer.held) {
    result.Set("heldBy", Napi::Number::New(env, static_cast<double>(answer.heldBy)));
  } else if (answer.outside) {
    result.Set("outside", Napi::Boolean::New(env, true));
  } else {
    result.Set("status", Napi::Number::New(env, answer.status));
    if (answer.failedStep)
      result.Set("failedStep", Napi::String::New(env, answer.failedStep));
  }
  return result;
}

// releaseContext(hold) → true when the hold was the current one and the
// context is released (its instances first), false when the context had
// already gone (contextDone behind the holder's back, or a newer hold).
Napi::Value releaseContext(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  uint64_t hold = holdFromValue(info[0]);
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
  return Napi::Boolean::New(env, released);
}

// setInstanceRef(handle, on) → whether the instance's bridge now keeps (on)
// or no longer keeps the event loop of its environment alive; false for a
// handle that names no live instance with events of this environment.
Napi::Value setInstanceRef(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  bool on = info[1].IsBoolean() && info[1].As<Napi::Boolean>().Value();
  if (!info[0].IsNumber())
    return Napi::Boolean::New(env, false);
  InstanceLease lease = instanceRegistry().acquire(info[0], kMediaBaseKinds);
  if (!lease || lease.env() != napi_env(env))
    return Napi::Boolean::New(env, false);
  KQMediaBase* instance = leasedInstance<KQMediaBase>(lease);
  if (!instance->m_tsfnAlive.load(std::memory_order_acquire))
    return Napi::Boolean::New(env, false);
  napi_status status = on ? napi_ref_threadsafe_function(env, instance->m_tsfn)
                          : napi_unref_threadsafe_function(env, instance->m_tsfn);
  return Napi::Boolean::New(env, status == napi_ok);
}

}  // namespace

namespace {

template <Napi::Value (*handler)(const Napi::CallbackInfo&)>
napi_value callHandler(napi_env env, napi_callback_info info) {
  Napi::CallbackInfo callbackInfo(env, info);
  return handler(callbackInfo);
}

// Symbol.for(name), or null. Node-API 8 has no call for it, so it is
// looked up and called like any function.
napi_value registeredSymbol(napi_env env, const char* name) {
  napi_value global = nullptr, symbol = nullptr, forFunction = nullptr, key = nullptr,
             result = nullptr;
  if (napi_get_global(env, &global) != napi_ok ||
      napi_get_named_property(env, global, "Symbol", &symbol) != napi_ok ||
      napi_get_named_property(env, symbol, "for", &forFunction) != napi_ok ||
      napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &key) != napi_ok ||
      napi_call_function(env, symbol, forFunction, 1, &key, &result) != napi_ok)
    return nullptr;
  return result;
}

}  // namespace

void endContextHold(const ProcessLock&) {
  g_holdingThread.store(-1, std::memory_order_release);
}

// Plain Node-API calls, each of which may fail (a worker being terminated
// while it loads the module): the entry is then simply not attached, and
// nothing is thrown or reported from a failure path that could itself fail.
void attachSessionEntry(Napi::Env env, Napi::Object exports) {
  struct Method {
    const char* name;
    napi_callback callback;
  };
  const Method methods[] = {
      {"holdContext", withoutBadAlloc<callHandler<holdContext>>},
      {"releaseContext", withoutBadAlloc<callHandler<releaseContext>>},
      {"setInstanceRef", withoutBadAlloc<callHandler<setInstanceRef>>},
      {"composeSubmit", withoutBadAlloc<composeSubmit>},
      {"pushSubmit", withoutBadAlloc<pushSubmit>},
      {"pushRgba", withoutBadAlloc<pushRgbaMeasured>},
      {"stopCallsForExit", stopCallsForExit},
  };
  napi_value entry = nullptr;
  if (napi_create_object(env, &entry) != napi_ok)
    return;
  for (const Method& method : methods) {
    napi_value function = nullptr;
    if (napi_create_function(env, method.name, NAPI_AUTO_LENGTH, method.callback, nullptr,
                             &function) != napi_ok ||
        napi_set_named_property(env, entry, method.name, function) != napi_ok)
      return;
  }
  napi_value steps = jobSteps(env);
  if (!steps || napi_set_named_property(env, entry, "steps", steps) != napi_ok)
    return;
  napi_value key = registeredSymbol(env, "kqmedia/session");
  if (!key || napi_object_freeze(env, entry) != napi_ok)
    return;
  // Not enumerable, not writable: Object.keys(exports) stays the twenty.
  napi_property_descriptor property = {nullptr, key,   nullptr,      nullptr,
                                       nullptr, entry, napi_default, nullptr};
  napi_define_properties(env, exports, 1, &property);
}

}  // namespace kqmedia
