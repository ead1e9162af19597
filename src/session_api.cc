#include "session_api.h"

#include <cstdint>
#include <string>

#include "context_api.h"
#include "core/args.h"
#include "core/exit_guard.h"
#include "core/function_table.h"
#include "instances/job.h"
#include "instances/media_base.h"
#include "instances/raw_push.h"
#include "instances/registry.h"
#include "library/ansi.h"

namespace kqmedia {

namespace {

uint64_t holdFromValue(const Napi::Value& value) {
  int64_t hold = handleFromValue(value);
  return hold > 0 ? static_cast<uint64_t>(hold) : 0;
}

// holdContext(depPath, libPath, logSwitch, contextParam, contextText,
// threadId) → { hold, status } when it bound, { status, failedStep } when
// contextInit failed ('load', 'resolve' or 'init'; nothing is left bound),
// { heldBy: threadId } or { outside: true } when a context is in place. The
// layer has checked the kinds.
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
      takeContextHold(env, depPath, libPath, logSwitch, contextParam, contextText, threadId);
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
  return Napi::Boolean::New(info.Env(), releaseContextHold(info.Env(), holdFromValue(info[0])));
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

// The process is about to exit (the layer calls it from the host's exit
// function): the addon's threads make no new library call from now on, and
// this returns once the calls inside have.
napi_value stopCallsForExit(napi_env, napi_callback_info) {
  exit_guard::stopCalls();
  return nullptr;
}

// The entry's functions, made as the export table's are.
const FunctionEntry kSessionEntry[] = {
    {"holdContext", wrappedFunction<holdContext>},
    {"releaseContext", wrappedFunction<releaseContext>},
    {"setInstanceRef", wrappedFunction<setInstanceRef>},
    {"composeSubmit", directFunction<composeSubmit>},
    {"pushSubmit", directFunction<pushSubmit>},
    {"pushRgba", directFunction<pushRgbaMeasured>},
    {"stopCallsForExit", directFunction<stopCallsForExit>},
};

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

// Drops what a failed step left pending: the entry is not attached, and
// registration goes on as if it had never been tried.
void abandon(napi_env env) {
  napi_value ignored = nullptr;
  napi_get_and_clear_last_exception(env, &ignored);
}

}  // namespace

// Each step may fail (a worker being terminated while it loads the module):
// the entry is then simply not attached, and nothing is thrown or reported
// from a failure path that could itself fail.
void attachSessionEntry(Napi::Env env, Napi::Object exports) {
  napi_value entry = nullptr;
  if (napi_create_object(env, &entry) != napi_ok)
    return abandon(env);
  for (const FunctionEntry& function : kSessionEntry) {
    Napi::Function made = function.make(env, function.name);
    if (made.IsEmpty() || napi_set_named_property(env, entry, function.name, made) != napi_ok)
      return abandon(env);
  }
  // The steps of a job, by name (instances/job.h), for the layer to combine.
  napi_value steps = jobSteps(env);
  if (!steps || napi_set_named_property(env, entry, "steps", steps) != napi_ok)
    return abandon(env);
  napi_value key = registeredSymbol(env, "kqmedia/session");
  if (!key || napi_object_freeze(env, entry) != napi_ok)
    return abandon(env);
  // Not enumerable, not writable: Object.keys(exports) stays the twenty.
  napi_property_descriptor property = {nullptr, key,   nullptr,      nullptr,
                                       nullptr, entry, napi_default, nullptr};
  napi_define_properties(env, exports, 1, &property);
}

}  // namespace kqmedia
