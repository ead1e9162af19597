#include "instances/registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/args.h"
#include "library/context.h"

InstanceRegistry* const g_instanceRegistry = new InstanceRegistry;

int64_t handleFromValue(const Napi::Value& value) {
  double number = 0;
  if (napi_get_value_double(value.Env(), value, &number) != napi_ok) {
    // Not a number: the 64-bit read's exception stays pending, and the
    // number names nothing.
    return toInt64(value);
  }
  return handleFromNumber(number);
}

InstanceHandle InstanceRegistry::reserve(InstanceKind kind, void* object, void (*release)(void*)) {
  std::lock_guard<std::mutex> lock(m_mutex);
  RegistryEntry* entry = m_table.insert([&](RegistryEntry& e) {
    e.kind = kindBit(kind);
    e.object = object;
    e.release = release;
    e.env = nullptr;
    e.watchingEnv = false;
  });
  return entry->handle();
}

void InstanceRegistry::watchEnvironment(InstanceHandle handle, napi_env env) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    RegistryEntry* entry = m_table.find(handle);
    if (!entry)
      return;
    entry->env = env;
    entry->watchingEnv = true;
  }
  // Registered after the instance's thread-safe function, so it runs before
  // Node's own teardown of that function (hooks run newest first).
  napi_add_env_cleanup_hook(env, onEnvironmentTeardown, reinterpret_cast<void*>(handle));
}

void InstanceRegistry::makeLive(InstanceHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (RegistryEntry* entry = m_table.find(handle))
    HandleTable<RegistryEntry>::open(entry);
}

RegistryEntry* InstanceRegistry::retire(InstanceHandle handle, KindMask kinds) {
  RegistryEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    entry = m_table.find(handle);
    if (!entry || !HandleTable<RegistryEntry>::isOpen(entry) || !(entry->kind & kinds))
      return nullptr;
    // Shut under the lock, so that no second release takes it as well.
    HandleTable<RegistryEntry>::shut(entry);
  }
  // A call on another JavaScript thread may still be inside the library.
  HandleTable<RegistryEntry>::waitForLeases(entry);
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_table.forEach([&](RegistryEntry* entry) {
      if (HandleTable<RegistryEntry>::isOpen(entry))
        live.push_back(entry->handle());
    });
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
    std::lock_guard<std::mutex> lock(m_mutex);
    entry = m_table.find(handle);
    if (!entry)
      return;
  }
  // A callback that found the instance before may still be queueing. The
  // entry stays this handle's until its owner erases it, after this.
  HandleTable<RegistryEntry>::stopRouting(entry);
}

void InstanceRegistry::forget(InstanceHandle handle) {
  napi_env env = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    RegistryEntry* entry = m_table.find(handle);
    if (entry && entry->watchingEnv)
      env = entry->env;
  }
  // Otherwise every failed creation would leave a hook behind until the
  // environment ends.
  if (env) {
    napi_remove_env_cleanup_hook(env, onEnvironmentTeardown, reinterpret_cast<void*>(handle));
  }
  erase(handle);
}

void InstanceRegistry::erase(InstanceHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (RegistryEntry* entry = m_table.find(handle))
    m_table.remove(entry);
}

void InstanceRegistry::onEnvironmentTeardown(void* handle) {
  std::lock_guard<std::mutex> lock(processStateMutex());
  InstanceRegistry& registry = instanceRegistry();
  auto h = static_cast<InstanceHandle>(reinterpret_cast<uintptr_t>(handle));
  if (RegistryEntry* entry = registry.retire(h, 0xff))
    registry.releaseRetired(h, entry, nullptr);
}
