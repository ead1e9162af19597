#include "instances/registry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "library/context.h"

InstanceRegistry& instanceRegistry() {
  // Never destroyed: library threads may route a callback through it while
  // the process runs its exit handlers.
  static InstanceRegistry* registry = new InstanceRegistry;
  return *registry;
}

int64_t handleFromNumber(double number) {
  // Handles come from a counter, so they are exact far below 2^53.
  if (!(number >= 1 && number <= 9007199254740992.0) || std::floor(number) != number)
    return 0;
  return static_cast<int64_t>(number);
}

int64_t handleFromValue(const Napi::Value& value) {
  double number = 0;
  if (napi_get_value_double(value.Env(), value, &number) != napi_ok) {
    // Not a number: the conversion's exception stays pending, as it would
    // for the 64-bit read, and the number names nothing.
    return value.As<Napi::Number>().Int64Value();
  }
  return handleFromNumber(number);
}

InstanceHandle InstanceRegistry::reserve(InstanceKind kind, void* object, void (*release)(void*)) {
  auto* entry = new RegistryEntry{kind, object, release};
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  InstanceHandle handle = m_nextHandle++;
  m_entries.emplace(handle, entry);
  return handle;
}

void InstanceRegistry::watchEnvironment(InstanceHandle handle, napi_env env) {
  {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it == m_entries.end())
      return;
    it->second->env = env;
    it->second->watchingEnv = true;
  }
  // Registered after the instance's thread-safe function, so it runs before
  // Node's own teardown of that function (hooks run newest first).
  napi_add_env_cleanup_hook(env, onEnvironmentTeardown, reinterpret_cast<void*>(handle));
}

void InstanceRegistry::makeLive(InstanceHandle handle) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  auto it = m_entries.find(handle);
  if (it != m_entries.end())
    it->second->live = true;
}

InstanceLease InstanceRegistry::acquire(int64_t handle, KindMask kinds) {
  if (handle <= 0)
    return InstanceLease();
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  auto it = m_entries.find(static_cast<InstanceHandle>(handle));
  if (it == m_entries.end())
    return InstanceLease();
  RegistryEntry* entry = it->second;
  if (!entry->live || entry->retiring || !(kindBit(entry->kind) & kinds))
    return InstanceLease();
  entry->calls.fetch_add(1, std::memory_order_acquire);
  return InstanceLease(entry);
}

RegistryEntry* InstanceRegistry::retire(InstanceHandle handle, KindMask kinds) {
  RegistryEntry* entry = nullptr;
  {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it == m_entries.end())
      return nullptr;
    entry = it->second;
    if (!entry->live || entry->retiring || !(kindBit(entry->kind) & kinds))
      return nullptr;
    entry->retiring = true;
  }
  // A call on another JavaScript thread may still be inside the library.
  while (entry->calls.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  return entry;
}

void InstanceRegistry::releaseRetired(InstanceHandle handle, RegistryEntry* entry,
                                      napi_env callerEnv) {
  // A hook can only be removed on its own environment's thread; one left
  // behind finds nothing when it runs.
  if (entry->watchingEnv && callerEnv && callerEnv == entry->env) {
    napi_remove_env_cleanup_hook(entry->env, onEnvironmentTeardown,
                                 reinterpret_cast<void*>(handle));
  }
  entry->release(entry->object);
  erase(handle);
}

bool InstanceRegistry::release(int64_t handle, KindMask kinds, napi_env callerEnv) {
  if (handle <= 0)
    return false;
  RegistryEntry* entry = retire(static_cast<InstanceHandle>(handle), kinds);
  if (!entry)
    return false;
  releaseRetired(static_cast<InstanceHandle>(handle), entry, callerEnv);
  return true;
}

void InstanceRegistry::releaseAll(napi_env callerEnv) {
  std::vector<InstanceHandle> live;
  {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    for (const auto& [handle, entry] : m_entries) {
      if (entry->live && !entry->retiring)
        live.push_back(handle);
    }
  }
  // Oldest first: the order in which JavaScript created them.
  std::sort(live.begin(), live.end());
  for (InstanceHandle handle : live) {
    if (RegistryEntry* entry = retire(handle, 0xff))
      releaseRetired(handle, entry, callerEnv);
  }
}

void InstanceRegistry::detach(InstanceHandle handle) {
  RegistryEntry* entry = nullptr;
  {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it == m_entries.end())
      return;
    entry = it->second;
    entry->routing = false;
  }
  // A callback that found the instance before may still be queueing.
  while (entry->events.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void InstanceRegistry::forget(InstanceHandle handle) {
  napi_env env = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it != m_entries.end() && it->second->watchingEnv)
      env = it->second->env;
  }
  // Otherwise every failed creation would leave a hook behind until the
  // environment ends.
  if (env) {
    napi_remove_env_cleanup_hook(env, onEnvironmentTeardown, reinterpret_cast<void*>(handle));
  }
  erase(handle);
}

void InstanceRegistry::erase(InstanceHandle handle) {
  RegistryEntry* entry = nullptr;
  {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it == m_entries.end())
      return;
    entry = it->second;
    m_entries.erase(it);
  }
  delete entry;
}

void InstanceRegistry::onEnvironmentTeardown(void* handle) {
  std::lock_guard<std::mutex> lock(processStateMutex());
  InstanceRegistry& registry = instanceRegistry();
  auto h = static_cast<InstanceHandle>(reinterpret_cast<uintptr_t>(handle));
  if (RegistryEntry* entry = registry.retire(h, 0xff))
    registry.releaseRetired(h, entry, nullptr);
}
