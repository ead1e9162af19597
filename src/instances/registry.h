// The registry of live instances. JavaScript names an instance by a handle:
// an integral, non-zero number taken from a counter, never reused, so a stale
// or forged number can never reach a freed or a newer instance. The library's
// user pointer carries the same handle, so its callbacks are routed through
// the registry as well.
#pragma once

#include <napi.h>

#include <atomic>
#include <cstdint>

#include "core/process_lock.h"
#include "instances/handle_table.h"

namespace kqmedia {

using InstanceHandle = uint64_t;

enum class InstanceKind : uint8_t { RawPush = 1, Recorder = 2, Confluence = 4, AudCap = 8 };
using KindMask = uint8_t;
constexpr KindMask kindBit(InstanceKind k) {
  return static_cast<KindMask>(k);
}
// Every kind: what the registry's own releases retire (contextDone, an
// environment's teardown), whatever the instance is.
constexpr KindMask kAnyKind = 0xff;
// The three kinds that release each other's instances through their done.
constexpr KindMask kMediaBaseKinds = kindBit(InstanceKind::RawPush) |
                                     kindBit(InstanceKind::Recorder) |
                                     kindBit(InstanceKind::Confluence);

class InstanceRegistry;
// The handle a JavaScript number names: its exact integral value, or 0 (no
// instance) for a fraction, NaN, an infinity or a number beyond 2^53, which
// no handle can be. Anything that is not a number leaves its conversion
// exception pending and counts as 0, as an unchecked conversion would.
int64_t handleFromValue(const Napi::Value& value);
// The handle a number names: 0 for fractions, non-finite numbers and
// anything outside 1 to 2^53. Inline: every setter call starts with it.
inline int64_t handleFromNumber(double number) {
  // Handles come from a counter, so they are exact far below 2^53.
  if (!(number >= 1 && number <= 9007199254740992.0))
    return 0;
  auto handle = static_cast<int64_t>(number);
  // A fraction does not survive the round trip.
  return static_cast<double>(handle) == number ? handle : 0;
}

// One registered instance. The object is owned by the entry once it is live
// (open to leases, until it is retired).
// The reader side (handle, counters, open, routing, kind, object) is the
// handle table's. The rest is written under the process lock before the
// instance is live, and read after that by the one thread that retired it.
struct RegistryEntry : HandleSlot {
  // Releases the library's counterpart, the bridge, and frees the object.
  void (*release)(void* object, const ProcessLock& lock) = nullptr;
  napi_env env = nullptr;
  bool watchingEnv = false;
};

// A handler's hold on a live instance for the length of one library call.
class InstanceLease {
 public:
  InstanceLease() = default;
  explicit InstanceLease(RegistryEntry* entry) : m_entry(entry) {}
  InstanceLease(InstanceLease&& other) noexcept : m_entry(other.m_entry) {
    other.m_entry = nullptr;
  }
  InstanceLease(const InstanceLease&) = delete;
  InstanceLease& operator=(const InstanceLease&) = delete;
  ~InstanceLease() { reset(); }

  explicit operator bool() const { return m_entry != nullptr; }
  // The environment whose thread made the instance (null for a kind that
  // watches none).
  napi_env env() const { return m_entry->env; }
  // The object as the type it was registered as.
  template <typename T>
  T* as() const {
    return static_cast<T*>(m_entry->object);
  }
  // Ends the hold early, before calling back into JavaScript.
  void reset() {
    if (m_entry)
      HandleTable<RegistryEntry>::unlease(m_entry);
    m_entry = nullptr;
  }

 private:
  RegistryEntry* m_entry = nullptr;
};

// The writers (everything that adds, changes or removes an entry) take the
// process lock as their first argument; the readers (acquire, withInstance)
// take no lock at all.
class InstanceRegistry {
 public:
  using Release = void (*)(void* object, const ProcessLock& lock);
  // Adds an instance that is not live yet: the library may already route
  // events to it, but no handler can reach it. `object` is what leases and
  // the releaser hand back, as the type its kind registers (KQMediaBase for
  // the kinds with events).
  InstanceHandle reserve(const ProcessLock& lock, InstanceKind kind, void* object, Release release);
  // Releases the environment's instances when the environment is torn down
  // (a worker that ends, or the process), before Node frees what they use.
  void watchEnvironment(const ProcessLock& lock, InstanceHandle handle, napi_env env);
  void makeLive(const ProcessLock& lock, InstanceHandle handle);

  // Null lease when the number names no live instance of the given kinds.
  // Takes no lock: this is every setter's first step.
  InstanceLease acquire(int64_t handle, KindMask kinds) {
    if (handle <= 0)
      return InstanceLease();
    return InstanceLease(m_table.lease(static_cast<InstanceHandle>(handle), kinds));
  }
  InstanceLease acquire(const Napi::Value& handle, KindMask kinds) {
    return acquire(handleFromValue(handle), kinds);
  }

  // Takes a live instance of the given kinds out of service and releases it.
  // False when the number names none.
  bool release(const ProcessLock& lock, int64_t handle, KindMask kinds, napi_env callerEnv);
  // Releases every live instance (contextDone).
  void releaseAll(const ProcessLock& lock, napi_env callerEnv);
  // Forgets an instance that never became live; its object is the caller's.
  // Called on the thread of the environment that reserved it.
  void forget(const ProcessLock& lock, InstanceHandle handle);

  // Runs fn(object) while an instance of the given kinds is registered and
  // routing, live or not: the event path. Takes no lock, so a library thread
  // that raises without pause keeps nobody out. Fn must not call into the
  // registry.
  template <typename Fn>
  void withInstance(InstanceHandle handle, KindMask kinds, Fn&& fn) {
    RegistryEntry* entry = m_table.enter(handle, kinds);
    if (!entry)
      return;
    fn(entry->object);
    HandleTable<RegistryEntry>::leave(entry);
  }

  // Stops routing the library's callbacks to an instance whose bridge is
  // about to be released; no callback is inside the instance afterwards.
  void detach(const ProcessLock& lock, InstanceHandle handle);
  // detach() in two steps, for the release that must stop the routing the
  // moment the library's release call returns: the entry, found before the
  // call (null when there is none), then the stop, which costs one atomic
  // operation when no callback is inside. Both by the thread that holds the
  // process lock, or by one it waits for.
  RegistryEntry* routeOf(InstanceHandle handle) const { return m_table.find(handle); }
  static void stopRouting(RegistryEntry* entry) {
    if (entry)
      HandleTable<RegistryEntry>::stopRouting(entry);
  }

 private:
  static void onEnvironmentTeardown(void* handle);
  RegistryEntry* retire(const ProcessLock& lock, InstanceHandle handle, KindMask kinds);
  void releaseRetired(const ProcessLock& lock, InstanceHandle handle, RegistryEntry* entry,
                      napi_env callerEnv);
  void erase(const ProcessLock& lock, InstanceHandle handle);

  HandleTable<RegistryEntry> m_table;
};

// The one registry of the process, made when the addon is loaded and never
// destroyed: library threads may route a callback through it while the
// process runs its exit handlers.
extern InstanceRegistry* const g_instanceRegistry;
inline InstanceRegistry& instanceRegistry() {
  return *g_instanceRegistry;
}

}  // namespace kqmedia
