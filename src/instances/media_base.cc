#include "instances/media_base.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>

namespace kqmedia {

namespace {

// Deno answers a call into an environment that is ending (a worker that has
// called process.exit, a process ending with an uncaught error) with a
// pending null, which nothing tells apart from a callback that threw null.
// The host is the same for every environment of the process (see noteHost).
enum class HostKind { Unknown, EndsCallsWithNull, Other };
std::atomic<HostKind> g_hostKind{HostKind::Unknown};

// A callback that throws reaches the host as an uncaught exception:
// 'uncaughtException' sees the thrown value, and without a handler the
// process (or the worker) ends with its stack. Left pending instead, Node
// only warns about a Node-API 8 module's exception and drops it. In an
// environment that is shutting down both calls fail and nothing is raised.
// Under Deno a null is not raised: raising its ending marker would report
// "Uncaught null" in place of the real error and keep a worker from ending.
void raiseUncaught(napi_env env) {
  napi_value error = nullptr;
  if (napi_get_and_clear_last_exception(env, &error) != napi_ok || error == nullptr)
    return;
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, error, &type) == napi_ok && type == napi_null &&
      g_hostKind.load(std::memory_order_relaxed) == HostKind::EndsCallsWithNull)
    return;
  napi_fatal_exception(env, error);
}

// Runs on the JavaScript thread for each queued event, in queue order.
void deliverEvent(napi_env env, napi_value callback, void* /*context*/, void* data) {
  std::unique_ptr<MediaEvent> event(static_cast<MediaEvent*>(data));
  // Without an environment the function is being torn down: only free.
  if (env == nullptr || callback == nullptr)
    return;
  napi_value args[3];
  napi_value receiver;
  napi_create_int32(env, event->first, &args[0]);
  napi_create_int32(env, event->second, &args[1]);
  napi_create_string_utf8(env, event->text.data(), event->text.size(), &args[2]);
  napi_get_undefined(env, &receiver);
  if (napi_call_function(env, receiver, callback, 3, args, nullptr) == napi_pending_exception)
    raiseUncaught(env);
}

void finalizeNothing(napi_env, void*, void*) {}

}  // namespace

void noteHost(napi_env env) {
  bool pending = true;
  if (g_hostKind.load(std::memory_order_relaxed) != HostKind::Unknown ||
      napi_is_exception_pending(env, &pending) != napi_ok || pending)
    return;
  napi_value global = nullptr;
  napi_value deno = nullptr;
  napi_valuetype type = napi_undefined;
  bool has = false;
  bool found = napi_get_global(env, &global) == napi_ok &&
               napi_get_named_property(env, global, "Deno", &deno) == napi_ok &&
               napi_typeof(env, deno, &type) == napi_ok && type == napi_object &&
               napi_has_named_property(env, deno, "version", &has) == napi_ok && has;
  g_hostKind.store(found ? HostKind::EndsCallsWithNull : HostKind::Other,
                   std::memory_order_relaxed);
}

void KQ_CALL eventTrampoline(void* user, int32_t first, int32_t second, const char* text) {
  if (!user)
    return;
  auto handle = static_cast<InstanceHandle>(reinterpret_cast<uintptr_t>(user));
  // Routed through the registry, which keeps the bridge from being released
  // between the lookup and the queueing.
  instanceRegistry().withInstance(handle, kMediaBaseKinds, [&](void* object) {
    static_cast<KQMediaBase*>(object)->onEvent(first, second, text ? text : "");
  });
}

void KQMediaBase::onEvent(int32_t first, int32_t second, const char* text) {
  if (!m_tsfnAlive.load(std::memory_order_acquire))
    return;
  // On the library's thread: an event that does not fit in memory is
  // dropped, as nothing could be thrown to the library.
  MediaEvent* event = nullptr;
  try {
    event = new MediaEvent{first, second, std::string(text)};
  } catch (const std::bad_alloc&) {
    logMessage("event dropped: out of memory");
    return;
  }
  // The queue is unlimited, so the blocking call never waits.
  if (napi_call_threadsafe_function(m_tsfn, event, napi_tsfn_blocking) != napi_ok) {
    delete event;
    logMessage("blocking call error");
  }
}

int32_t KQMediaBase::baseInit(const ProcessLock& lock, napi_env env, KQMediaContext* context,
                              Napi::Function callback) {
  m_context = context;
  m_trampoline = eventTrampoline;
  m_env = env;
  napi_value name = nullptr;
  napi_create_string_utf8(env, "KQMediaBaseTSFN", NAPI_AUTO_LENGTH, &name);
  napi_status status = napi_create_threadsafe_function(
      env, callback, nullptr, name, 0, 1, nullptr, finalizeNothing, nullptr, deliverEvent, &m_tsfn);
  int32_t result = 0;
  if (status == napi_ok) {
    m_tsfnAlive.store(true, std::memory_order_release);
    instanceRegistry().watchEnvironment(lock, m_instanceHandle, env);
  } else {
    m_tsfn = nullptr;
    Napi::Error::New(Napi::Env(env)).ThrowAsJavaScriptException();
    result = -1;
  }
  logMessage("mediabase init end");
  return result;
}

int32_t KQMediaBase::prepareInit(const ProcessLock& lock, napi_env env, KQMediaContext* context,
                                 Napi::Function callback, const char* bridgeFailure) {
  int32_t status = baseInit(lock, env, context, callback);
  if (status < 0) {
    logStatusMessage(bridgeFailure, status);
    return status;
  }
  // Tested only after the bridge exists; the failure path releases it.
  if (!m_context) {
    logMessage("m_context empty error");
    return -1;
  }
  return 0;
}

int32_t KQMediaBase::releaseBridge(const ProcessLock& lock) {
  // Events the library raised during its release call are already queued and
  // will still be delivered; nothing is queued after this point.
  instanceRegistry().detach(lock, m_instanceHandle);
  if (m_tsfnAlive.exchange(false, std::memory_order_acq_rel)) {
    napi_release_threadsafe_function(m_tsfn, napi_tsfn_release);
  }
  logMessage("mediabase done end");
  return 0;
}

void releaseMediaBase(void* object, const ProcessLock& lock) {
  auto* instance = static_cast<KQMediaBase*>(object);
  instance->done(lock);
  delete instance;
}

}  // namespace kqmedia
