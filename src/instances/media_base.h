// The base of the library-backed instances that receive events, and the
// event bridge that carries those events to JavaScript.
#pragma once

#include <napi.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/args.h"
#include "core/exit_guard.h"
#include "core/log.h"
#include "instances/instance_thread.h"
#include "instances/kind.h"
#include "instances/registry.h"
#include "library/context.h"
#include "library/lib_string.h"

namespace kqmedia {

// The library's callback. The user pointer is the instance's registry handle,
// so a call for an instance that is gone, or with a pointer that names
// nothing, finds nothing and is dropped.
void KQ_CALL eventTrampoline(void* user, int32_t first, int32_t second, const char* text);

// Tells which host runs the process, once, for the delivery step's handling
// of a callback's exception. Called when the module registers in an
// environment, where no exception can be pending yet.
void noteHost(napi_env env);

// One event on its way to the JavaScript thread; it holds no pointer to the
// instance, so it stays valid after the instance is gone.
struct MediaEvent {
  int32_t first;
  int32_t second;
  std::string text;
};

class KQMediaBase {
 public:
  virtual ~KQMediaBase() = default;

  virtual int32_t init(const ProcessLock& lock, napi_env env, KQMediaContext* context,
                       Napi::Function callback, const std::string& config) = 0;
  virtual int32_t done(const ProcessLock& lock) = 0;
  virtual void onEvent(int32_t first, int32_t second, const char* text);
  // The library's release of its counterpart, with the lines around it.
  virtual void callRelease() = 0;

  // The instance's own thread, once an asynchronous call made it
  // (instance_thread.h).
  InstanceThread* thread() const { return m_thread.load(std::memory_order_acquire); }
  std::atomic<InstanceThread*> m_thread{nullptr};

  KQMediaContext* m_context = nullptr;
  KQEventCallback m_trampoline = nullptr;
  std::atomic<bool> m_tsfnAlive{false};
  napi_threadsafe_function m_tsfn = nullptr;
  // The library handle: the library's own object, written by its creation
  // call.
  void* m_handle = nullptr;
  // The instance handle: the registry's number for this instance, which
  // JavaScript holds and the library receives as user pointer.
  InstanceHandle m_instanceHandle = 0;
  // The environment whose JavaScript thread made the instance, and whose
  // end releases it.
  napi_env m_env = nullptr;

 protected:
  // The first step of every derived init: the bridge.
  int32_t baseInit(const ProcessLock& lock, napi_env env, KQMediaContext* context,
                   Napi::Function callback);
  // Base init, then the context check; 0 when the creation entry point may be
  // looked at. `bridgeFailure` is logged (with the status) when the bridge fails.
  int32_t prepareInit(const ProcessLock& lock, napi_env env, KQMediaContext* context,
                      Napi::Function callback, const char* bridgeFailure);
  // The last steps of every derived done.
  int32_t releaseBridge(const ProcessLock& lock);
  void* userPointer() const {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(m_instanceHandle));
  }
};

// Messages of a kind's init and done steps; any may be null for "no message"
// except the first two.
struct CreateMessages {
  const char* bridgeFailure;  // with or without the status
  const char* missingEntry;
  const char* failure;  // with or without the status
  const char* success;  // with the status
};
struct ReleaseMessages {
  const char* enter;
  const char* end;
};

// The library's creation call, whichever way its entry point takes the
// configuration text: as a C string, or as a library string that lives only
// for the call (the library copies what it keeps).
inline int32_t callCreate(KQMediaRawInit_t create, KQEventCallback callback, void* user,
                          const std::string& config, void** handle) {
  return create(callback, user, config.c_str(), handle);
}
inline int32_t callCreate(KQMediaCombineInit_t create, KQEventCallback callback, void* user,
                          const std::string& config, void** handle) {
  KQLibString text = KQLibString::fromText(config.c_str());
  int32_t status = create(callback, user, &text, handle);
  text.destroy();
  return status;
}

// The init and done of an event-receiving kind, from its traits: kCreate and
// kRelease name its entry points in the context, kCreateSteps and
// kReleaseSteps the lines written around them.
template <typename KindTraits>
class KQMediaKind : public KQMediaBase {
 public:
  using Traits = KindTraits;
  static constexpr InstanceKind kKind = Traits::kKind;

  int32_t init(const ProcessLock& lock, napi_env env, KQMediaContext* context,
               Napi::Function callback, const std::string& config) override {
    const CreateMessages& steps = Traits::kCreateSteps;
    int32_t status = prepareInit(lock, env, context, callback, steps.bridgeFailure);
    if (status < 0)
      return status;
    auto create = m_context->*Traits::kCreate;
    if (!create) {
      logMessage("%s", steps.missingEntry);
      return -1;
    }
    status = callCreate(create, m_trampoline, userPointer(), config, &m_handle);
    if (status < 0) {
      logStatusMessage(steps.failure, status);
    } else if (steps.success) {
      logStatusMessage(steps.success, status);
    }
    return status;
  }

  // With a thread, the library's release is the thread's last call.
  int32_t done(const ProcessLock& lock) override {
    if (!endThread(*this))
      callRelease();
    return releaseBridge(lock);
  }

  // The library's release of its counterpart, with the lines around it.
  // Its events are routed until the release returns, and not one step
  // longer: the routing stops as the call's next step, so that no work of
  // the addon's (a log line, a lookup) leaves an event raised after the
  // release returned a way in. Made by the thread that releases, which the
  // process lock's holder waits for.
  void callRelease() override {
    const ReleaseMessages& steps = Traits::kReleaseSteps;
    if (m_context && m_context->*Traits::kRelease) {
      if (steps.enter)
        logMessage("%s", steps.enter);
      RegistryEntry* route = instanceRegistry().routeOf(m_instanceHandle);
      (m_context->*Traits::kRelease)(m_handle);
      InstanceRegistry::stopRouting(route);
      if (steps.end)
        logMessage("%s", steps.end);
    }
  }
};

// The instance that a lease of one of these kinds holds. The registry keeps
// every one of them as its base, the type that the trampoline and the
// releaser take back, so a derived pointer is made from the base pointer.
template <typename Instance>
Instance* leasedInstance(const InstanceLease& lease) {
  return static_cast<Instance*>(lease.as<KQMediaBase>());
}

// The releaser the registry calls for every event-receiving kind.
void releaseMediaBase(void* object, const ProcessLock& lock);

// The Init handler pattern, shared by the three event-receiving kinds.
template <typename Instance>
Napi::Value runInitHandler(const Napi::CallbackInfo& info) {
  const InitMessages& messages = Instance::Traits::kInit;
  Napi::Env env = info.Env();
  if (messages.enter)
    logMessage("%s", messages.enter);
  if (!info[0].IsString()) {
    logMessage("the is not string error");
    return Napi::Number::New(env, 0);
  }
  if (!info[1].IsFunction()) {
    logMessage("the 1 parameter is not fucntion error");
    return Napi::Number::New(env, 0);
  }
  auto* instance = new Instance();
  std::string config = toUtf8(info[0]);

  ProcessLock lock;
  instance->m_instanceHandle = instanceRegistry().reserve(
      lock, Instance::kKind, static_cast<KQMediaBase*>(instance), releaseMediaBase);
  int32_t status = instance->init(lock, env, g_mediaContext, info[1].As<Napi::Function>(), config);
  if (status < 0) {
    logMessage(messages.failure, status);
    instance->done(lock);
    instanceRegistry().forget(lock, instance->m_instanceHandle);
    delete instance;
    return Napi::Number::New(env, 0);
  }
  // Where a library makes its static objects, and so registers their
  // exit-time destructors.
  exit_guard::rearmAfterCreation(kindBit(Instance::kKind));
  if (messages.end)
    logMessage("%s", messages.end);
  if (messages.secondEnd)
    logMessage("%s", messages.secondEnd);
  instanceRegistry().makeLive(lock, instance->m_instanceHandle);
  return Napi::Number::New(env, static_cast<double>(instance->m_instanceHandle));
}

}  // namespace kqmedia
