// The base of the library-backed instances that receive events, and the
// event bridge that carries those events to JavaScript.
#pragma once

#include <napi.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/args.h"
#include "core/log.h"
#include "instances/registry.h"
#include "library/context.h"

// The library's callback. The user pointer is the instance's registry handle,
// so a call for an instance that is gone, or with a pointer that names
// nothing, finds nothing and is dropped.
void KQ_CALL eventTrampoline(void* user, int32_t first, int32_t second, const char* text);

// One event on its way to the JavaScript thread; it holds no pointer to the
// instance, so it stays valid after the instance is gone.
struct KQMediaEvent {
  int32_t first;
  int32_t second;
  std::string text;
};

// What a derived init needs to know to follow the shared steps.
struct KQInitSteps {
  const char* baseInitFailure;  // with the status
  const char* missingEntry;
};

class KQMediaBase {
 public:
  virtual ~KQMediaBase() = default;

  virtual int32_t init(napi_env env, KQMediaContext* context, Napi::Function callback,
                       const std::string& config) = 0;
  virtual int32_t done() = 0;
  virtual void onEvent(int32_t first, int32_t second, const char* text);

  KQMediaContext* m_context = nullptr;
  KQEventCallback m_trampoline = nullptr;
  std::atomic<bool> m_tsfnAlive{false};
  napi_threadsafe_function m_tsfn = nullptr;
  void* m_handle = nullptr;
  // What the library receives as user pointer.
  InstanceHandle m_id = 0;

 protected:
  // The first step of every derived init: the bridge.
  int32_t baseInit(napi_env env, KQMediaContext* context, Napi::Function callback);
  // Base init, then the context and creation entry point checks that every
  // derived init shares; 0 when the creation call may go ahead.
  int32_t prepareInit(napi_env env, KQMediaContext* context, Napi::Function callback,
                      const KQInitSteps& steps, bool (*hasCreateEntry)(const KQMediaContext&));
  // The last steps of every derived done.
  int32_t releaseBridge();
  void* userPointer() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_id)); }
};

// Messages of one Init handler; any may be null for "no message".
struct KQInitMessages {
  const char* enter;
  const char* failure;  // with the status
  const char* end;
  const char* secondEnd;
};

// Messages of one Done handler.
struct KQDoneMessages {
  const char* enter;
  const char* null;
};

// The releaser the registry calls for every event-receiving kind.
void releaseMediaBase(void* object);

// The Init handler pattern, shared by the three event-receiving kinds.
template <typename Instance>
Napi::Value runInitHandler(const Napi::CallbackInfo& info, const KQInitMessages& messages) {
  Napi::Env env = info.Env();
  if (messages.enter)
    logMessage("%s", messages.enter);
  if (!isString(info[0])) {
    logMessage("the is not string error");
    return Napi::Number::New(env, 0);
  }
  if (!isFunction(info[1])) {
    logMessage("the 1 parameter is not fucntion error");
    return Napi::Number::New(env, 0);
  }
  auto* instance = new Instance();
  std::string config = toUtf8(info[0]);

  std::lock_guard<std::mutex> lock(processStateMutex());
  instance->m_id = instanceRegistry().reserve(Instance::kKind, instance, releaseMediaBase);
  int32_t status = instance->init(env, g_mediaContext, info[1].As<Napi::Function>(), config);
  if (status < 0) {
    logMessage(messages.failure, status);
    instance->done();
    instanceRegistry().forget(instance->m_id);
    delete instance;
    return Napi::Number::New(env, 0);
  }
  if (messages.end)
    logMessage("%s", messages.end);
  if (messages.secondEnd)
    logMessage("%s", messages.secondEnd);
  instanceRegistry().makeLive(instance->m_id);
  return Napi::Number::New(env, static_cast<double>(instance->m_id));
}

// The Done handler pattern: any of the three kinds is released through its
// own done.
Napi::Value runDoneHandler(const Napi::CallbackInfo& info, const KQDoneMessages& messages);
