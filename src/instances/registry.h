// The registry of live instances. JavaScript names an instance by a handle:
// an integral, non-zero number taken from a counter, never reused, so a stale
// or forged number can never reach a freed or a newer instance. The library's
// user pointer carries the same handle, so its callbacks are routed through
// the registry as well.
#pragma once

#include <napi.h>

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <unordered_map>

using InstanceHandle = uint64_t;

enum class InstanceKind : uint8_t { RawPush = 1, Recorder = 2, Confluence = 4, AudCap = 8 };
using KindMask = uint8_t;
constexpr KindMask kindBit(InstanceKind k) {
  return static_cast<KindMask>(k);
}
// The three kinds that release each other's instances through their done.
constexpr KindMask kMediaBaseKinds = kindBit(InstanceKind::RawPush) |
                                     kindBit(InstanceKind::Recorder) |
                                     kindBit(InstanceKind::Confluence);

class InstanceRegistry;
int64_t handleFromValue(const Napi::Value& value);
// The handle a number names: 0 for fractions, non-finite numbers and
// anything outside 1 to 2^53.
int64_t handleFromNumber(double number);

// One registered instance. The object is owned by the entry once it is live.
struct RegistryEntry {
  InstanceKind kind;
  void* object;
  // Releases the library's counterpart, the bridge, and frees the object.
  void (*release)(void* object);
  napi_env env = nullptr;
  bool watchingEnv = false;
  // Handlers use the instance only while live and not retiring.
  bool live = false;
  bool retiring = false;
  // The library's callbacks reach the instance until its bridge is released.
  bool routing = true;
  // Calls in progress on other threads; release waits until they are done.
  std::atomic<uint32_t> calls{0};
  // Library callbacks inside the instance; detach waits until they are done.
  std::atomic<uint32_t> events{0};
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
  template <typename T>
  T* as() const {
    return static_cast<T*>(m_entry->object);
  }
  // Ends the hold early, before calling back into JavaScript.
  void reset() {
    if (m_entry)
      m_entry->calls.fetch_sub(1, std::memory_order_release);
    m_entry = nullptr;
  }

 private:
  RegistryEntry* m_entry = nullptr;
};

class InstanceRegistry {
 public:
  // Adds an instance that is not live yet: the library may already route
  // events to it, but no handler can reach it.
  InstanceHandle reserve(InstanceKind kind, void* object, void (*release)(void*));
  // Releases the environment's instances when the environment is torn down
  // (a worker that ends, or the process), before Node frees what they use.
  void watchEnvironment(InstanceHandle handle, napi_env env);
  void makeLive(InstanceHandle handle);

  // Null lease when the number names no live instance of the given kinds.
  InstanceLease acquire(int64_t handle, KindMask kinds);
  InstanceLease acquire(const Napi::Value& handle, KindMask kinds) {
    return acquire(handleFromValue(handle), kinds);
  }

  // Takes a live instance of the given kinds out of service and releases it.
  // The caller holds processStateMutex(). False when the number names none.
  bool release(int64_t handle, KindMask kinds, napi_env callerEnv);
  // Releases every live instance (contextDone); caller holds the state lock.
  void releaseAll(napi_env callerEnv);
  // Forgets an instance that never became live; its object is the caller's.
  // Called on the thread of the environment that reserved it.
  void forget(InstanceHandle handle);

  // Runs fn(object) while the instance is registered, live or not: the event
  // path. The lock covers only the lookup: a library thread that raises
  // without pause must not keep out the writers (creation, release), which a
  // reader-preferring lock would otherwise starve. Fn must not call into the
  // registry.
  template <typename Fn>
  void withInstance(InstanceHandle handle, Fn&& fn) {
    RegistryEntry* entry = nullptr;
    {
      std::shared_lock<std::shared_mutex> lock(m_mutex);
      auto it = m_entries.find(handle);
      if (it == m_entries.end() || !it->second->routing)
        return;
      entry = it->second;
      // Counted under the lock, so detach either sees it or keeps it out.
      entry->events.fetch_add(1, std::memory_order_acquire);
    }
    fn(entry->object);
    entry->events.fetch_sub(1, std::memory_order_release);
  }

  // Stops routing the library's callbacks to an instance whose bridge is
  // about to be released; no callback is inside the instance afterwards.
  void detach(InstanceHandle handle);

 private:
  static void onEnvironmentTeardown(void* handle);
  RegistryEntry* retire(InstanceHandle handle, KindMask kinds);
  void releaseRetired(InstanceHandle handle, RegistryEntry* entry, napi_env callerEnv);
  void erase(InstanceHandle handle);

  std::shared_mutex m_mutex;
  std::unordered_map<InstanceHandle, RegistryEntry*> m_entries;
  InstanceHandle m_nextHandle = 1;
};

InstanceRegistry& instanceRegistry();

// The handle a JavaScript number names: its exact integral value, or 0 (no
// instance) for a fraction, NaN, an infinity or a number beyond 2^53, which
// no handle can be. Anything that is not a number leaves its conversion
// exception pending and counts as 0, as an unchecked conversion would.
int64_t handleFromValue(const Napi::Value& value);
