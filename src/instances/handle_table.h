// A table from handles to entries that readers search without a lock: every
// setter call and every library event looks its handle up, on any thread, and
// a lock there cost more than the rest of the lookup together.
//
// Handles come from a counter and are never reused. Entries are pooled and
// never freed while the table lives, so a reader holding a pointer it found a
// moment ago may read a reused entry, but never freed memory: it announces
// itself (increments a counter), then checks the entry's state, and the
// writer that closes an entry waits for those counters to drain (spinning
// briefly, then parked: see reader_count.h). Both sides
// use sequentially consistent operations, so at least one of them sees the
// other: either the reader sees the entry closed, or the writer sees the
// reader and waits. The handle and the two flags share one word, so the
// check is one load and cannot pair one use's handle with the next use's
// flags.
//
// An entry lives in the slot its handle names modulo the capacity. The
// counter skips a value whose slot is taken, and the table doubles before it
// is half full, so a search is one load and a handle never moves to a slot
// it does not own. Writers that change the table (insert, remove, find,
// forEach) must be serialised by the caller; the flag changes (open, close,
// stopRouting) may come from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "instances/reader_count.h"

namespace kqmedia {

// The part of an entry that readers use; the table's entry type derives from
// it and adds what only writers touch.
struct HandleSlot {
  // Leases may be taken.
  static constexpr uint64_t kOpen = 1;
  // Library callbacks may enter.
  static constexpr uint64_t kRouting = 2;
  static constexpr int kFlagBits = 2;

  // The handle (0 while the entry waits in the pool) above the flags.
  std::atomic<uint64_t> state{0};
  // Leases in progress: calls that use the entry's object. Both counters are
  // reader_count's: a parked writer is marked in their top bit.
  std::atomic<uint32_t> calls{0};
  // Library callbacks inside the entry's object.
  std::atomic<uint32_t> events{0};
  // Written before the handle is published, stable until it is removed.
  uint8_t kind = 0;
  void* object = nullptr;

  uint64_t handle() const { return state.load(std::memory_order_relaxed) >> kFlagBits; }
};

template <typename Entry>
class HandleTable {
 public:
  explicit HandleTable(size_t initialCapacity = 256) {
    size_t capacity = 2;
    while (capacity < initialCapacity) capacity *= 2;
    m_arrays.push_back(std::make_unique<SlotArray>(capacity));
    m_current.store(m_arrays.back().get(), std::memory_order_release);
  }
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Writer. Takes an entry from the pool, lets fill() set its fields, then
  // publishes it under a fresh handle: closed to leases, open to routing.
  template <typename Fill>
  Entry* insert(Fill&& fill) {
    SlotArray* array = current();
    if ((m_count + 1) * 2 > array->capacity)
      array = grow();
    uint64_t handle = m_nextHandle;
    while (array->slots[handle & array->mask].load(std::memory_order_relaxed) != nullptr) ++handle;
    m_nextHandle = handle + 1;

    Entry* entry = takeFromPool();
    fill(*entry);
    entry->state.store(handle << HandleSlot::kFlagBits | HandleSlot::kRouting,
                       std::memory_order_seq_cst);
    array->slots[handle & array->mask].store(entry, std::memory_order_release);
    ++m_count;
    return entry;
  }

  // Writer. The entry a handle names, open or not; null when none.
  Entry* find(uint64_t handle) const {
    if (handle == 0)
      return nullptr;
    SlotArray* array = current();
    Entry* entry = array->slots[handle & array->mask].load(std::memory_order_relaxed);
    if (!entry || entry->handle() != handle)
      return nullptr;
    return entry;
  }

  // Writer. Opens the entry to leases.
  static void open(Entry* entry) { setFlags(entry, HandleSlot::kOpen, 0); }

  // Whether leases may be taken.
  static bool isOpen(const Entry* entry) {
    return (entry->state.load(std::memory_order_seq_cst) & HandleSlot::kOpen) != 0;
  }

  // Writer. Closes the entry to new leases and waits for those in progress.
  static void close(Entry* entry) {
    setFlags(entry, 0, HandleSlot::kOpen);
    reader_count::waitUntilDrained(entry->calls);
  }

  // Writer. Stops routing to the entry and waits for callbacks inside it.
  static void stopRouting(Entry* entry) {
    setFlags(entry, 0, HandleSlot::kRouting);
    reader_count::waitUntilDrained(entry->events);
  }

  // Writer. Takes the entry out of the table and back into the pool; its
  // handle names nothing from now on.
  void remove(Entry* entry) {
    close(entry);
    stopRouting(entry);
    SlotArray* array = current();
    array->slots[entry->handle() & array->mask].store(nullptr, std::memory_order_release);
    entry->state.store(0, std::memory_order_seq_cst);
    m_pool.push_back(entry);
    --m_count;
  }

  // Writer. Calls fn(entry) for every entry in the table, in slot order.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    SlotArray* array = current();
    for (size_t i = 0; i < array->capacity; ++i) {
      if (Entry* entry = array->slots[i].load(std::memory_order_relaxed))
        fn(entry);
    }
  }

  // Reader, any thread. The open entry a handle names if its kind is one of
  // `kinds`, with a lease taken (give it back with unlease); otherwise null.
  Entry* lease(uint64_t handle, uint8_t kinds) const {
    return announce(handle, kinds, &HandleSlot::calls, HandleSlot::kOpen);
  }
  static void unlease(Entry* entry) { reader_count::leave(entry->calls); }

  // Reader, any thread. The entry a handle names while it is routing, if
  // its kind is one of `kinds`, with the callback counted in (give it back
  // with leave); otherwise null.
  Entry* enter(uint64_t handle, uint8_t kinds) const {
    return announce(handle, kinds, &HandleSlot::events, HandleSlot::kRouting);
  }
  static void leave(Entry* entry) { reader_count::leave(entry->events); }

  size_t capacity() const { return current()->capacity; }

 private:
  struct SlotArray {
    explicit SlotArray(size_t n) : capacity(n), mask(n - 1), slots(new std::atomic<Entry*>[n]) {
      for (size_t i = 0; i < n; ++i) slots[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t capacity;
    uint64_t mask;
    std::unique_ptr<std::atomic<Entry*>[]> slots;
  };

  SlotArray* current() const { return m_current.load(std::memory_order_acquire); }

  // The readers' step: count in on `counter`, then check that the entry
  // still holds this handle with `flag` set; count out again if not.
  Entry* announce(uint64_t handle, uint8_t kinds, std::atomic<uint32_t> HandleSlot::*counter,
                  uint64_t flag) const {
    Entry* entry = lookUp(handle);
    if (!entry)
      return nullptr;
    reader_count::enter(entry->*counter);
    uint64_t otherFlag = (HandleSlot::kOpen | HandleSlot::kRouting) & ~flag;
    uint64_t expected = handle << HandleSlot::kFlagBits | flag;
    if ((entry->state.load(std::memory_order_seq_cst) & ~otherFlag) != expected ||
        !(entry->kind & kinds)) {
      reader_count::leave(entry->*counter);
      return nullptr;
    }
    return entry;
  }

  // Read-modify-writes, so that two writers changing different flags of one
  // entry (a close and a stopRouting) cannot undo each other.
  static void setFlags(Entry* entry, uint64_t set, uint64_t clear) {
    if (set)
      entry->state.fetch_or(set, std::memory_order_seq_cst);
    if (clear)
      entry->state.fetch_and(~clear, std::memory_order_seq_cst);
  }

  Entry* lookUp(uint64_t handle) const {
    // A number with bits the state word has no room for could otherwise
    // pass for the handle below them.
    if (handle == 0 || (handle >> (64 - HandleSlot::kFlagBits)) != 0)
      return nullptr;
    SlotArray* array = current();
    return array->slots[handle & array->mask].load(std::memory_order_acquire);
  }

  // Arrays that readers may still be searching are kept until the table
  // goes; they only grow by doubling, so they hold at most the last one's
  // size again.
  SlotArray* grow() {
    SlotArray* old = current();
    auto bigger = std::make_unique<SlotArray>(old->capacity * 2);
    for (size_t i = 0; i < old->capacity; ++i) {
      Entry* entry = old->slots[i].load(std::memory_order_relaxed);
      if (entry)
        bigger->slots[entry->handle() & bigger->mask].store(entry, std::memory_order_relaxed);
    }
    m_arrays.push_back(std::move(bigger));
    m_current.store(m_arrays.back().get(), std::memory_order_release);
    return m_arrays.back().get();
  }

  Entry* takeFromPool() {
    if (m_pool.empty()) {
      m_entries.push_back(std::make_unique<Entry>());
      return m_entries.back().get();
    }
    Entry* entry = m_pool.back();
    m_pool.pop_back();
    return entry;
  }

  std::atomic<SlotArray*> m_current{nullptr};
  std::vector<std::unique_ptr<SlotArray>> m_arrays;
  std::vector<std::unique_ptr<Entry>> m_entries;
  std::vector<Entry*> m_pool;
  size_t m_count = 0;
  uint64_t m_nextHandle = 1;
};

}  // namespace kqmedia
