#include "instances/registry.h"

#include <algorithm>
#include <vector>

#include "core/args.h"

namespace kqmedia {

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

// Every writer below runs under the process lock that its caller passes in;
// the lock parameters are the proof and are otherwise unused.

InstanceHandle InstanceRegistry::reserve(const ProcessLock&, InstanceKind kind, void* object,
                                         Release release) {
  RegistryEntry* entry = m_table.insert([&](RegistryEntry& e) {
    e.kind = kindBit(kind);
    e.object = object;
    e.release = release;
    e.env = nullptr;
    e.watchingEnv = false;
  });
  return entry->handle();
}

void InstanceRegistry::watchEnvironment(const ProcessLock&, InstanceHandle handle, napi_env env) {
  RegistryEntry* entry = m_table.find(handle);
  if (!entry)
    return;
  entry->env = env;
  entry->watchingEnv = true;
  // Hooks run newest first, so this one runs after the host's teardown of
  // any thread-safe function made later; an instance that makes one later
  // (a composition's thread) adds a hook of its own after it.
  napi_add_env_cleanup_hook(env, onEnvironmentTeardown, reinterpret_cast<void*>(handle));
}

void InstanceRegistry::makeLive(const ProcessLock&, InstanceHandle handle) {
  if (RegistryEntry* entry = m_table.find(handle))
    HandleTable<RegistryEntry>::open(entry);
}

RegistryEntry* InstanceRegistry::retire(const ProcessLock&, InstanceHandle handle, KindMask kinds) {
  RegistryEntry* entry = m_table.find(handle);
  if (!entry || !HandleTable<RegistryEntry>::isOpen(entry) || !(entry->kind & kinds))
    return nullptr;
  // A call on another JavaScript thread may still be inside the library.
  HandleTable<RegistryEntry>::close(entry);
  return entry;
}

void InstanceRegistry::releaseRetired(const ProcessLock& lock, InstanceHandle handle,
                                      RegistryEntry* entry, napi_env callerEnv) {
  // A hook can only be removed on its own environment's thread; one left
  // behind finds nothing when it runs.
  if (entry->watchingEnv && callerEnv && callerEnv == entry->env) {
    napi_remove_env_cleanup_hook(entry->env, onEnvironmentTeardown,
                                 reinterpret_cast<void*>(handle));
  }
  entry->release(entry->object, lock);
  erase(lock, handle);
}

bool InstanceRegistry::release(const ProcessLock& lock, int64_t handle, KindMask kinds,
                               napi_env callerEnv) {
  if (handle <= 0)
    return false;
  RegistryEntry* entry = retire(lock, static_cast<InstanceHandle>(handle), kinds);
  if (!entry)
    return false;
  releaseRetired(lock, static_cast<InstanceHandle>(handle), entry, callerEnv);
  return true;
}

void InstanceRegistry::releaseAll(const ProcessLock& lock, napi_env callerEnv) {
  std::vector<InstanceHandle> live;
  m_table.forEach([&](RegistryEntry* entry) {
    if (HandleTable<RegistryEntry>::isOpen(entry))
      live.push_back(entry->handle());
  });
  // Oldest first: the order in which JavaScript created them.
  std::sort(live.begin(), live.end());
  for (InstanceHandle handle : live) {
    if (RegistryEntry* entry = retire(lock, handle, kAnyKind))
      releaseRetired(lock, handle, entry, callerEnv);
  }
}

void InstanceRegistry::detach(const ProcessLock&, InstanceHandle handle) {
  // A callback that found the instance before may still be queueing. The
  // entry stays this handle's until its owner erases it, after this.
  if (RegistryEntry* entry = m_table.find(handle))
    HandleTable<RegistryEntry>::stopRouting(entry);
}

void InstanceRegistry::forget(const ProcessLock& lock, InstanceHandle handle) {
  RegistryEntry* entry = m_table.find(handle);
  // Otherwise every failed creation would leave a hook behind until the
  // environment ends.
  if (entry && entry->watchingEnv) {
    napi_remove_env_cleanup_hook(entry->env, onEnvironmentTeardown,
                                 reinterpret_cast<void*>(handle));
  }
  erase(lock, handle);
}

void InstanceRegistry::erase(const ProcessLock&, InstanceHandle handle) {
  if (RegistryEntry* entry = m_table.find(handle))
    m_table.remove(entry);
}

void InstanceRegistry::onEnvironmentTeardown(void* handle) {
  ProcessLock lock;
  InstanceRegistry& registry = instanceRegistry();
  auto h = static_cast<InstanceHandle>(reinterpret_cast<uintptr_t>(handle));
  if (RegistryEntry* entry = registry.retire(lock, h, kAnyKind))
    registry.releaseRetired(lock, h, entry, nullptr);
}

}  // namespace kqmedia
