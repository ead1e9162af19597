// Counters of readers inside an entry (leases, callbacks), and the writer's
// wait for one to drain. A reader may stay inside for a whole library call
// (a compose, a JPEG decode) while the writer holds the process lock, so the
// writer spins only briefly, as for a reader that is about to leave, and then
// parks until the last reader wakes it. The readers pay nothing for this
// beyond the decrement they make anyway: the decrement returns the old value,
// and only the one that leaves a parked writer alone takes the slow path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/cpu_relax.h"

namespace kqmedia {

namespace reader_count {

// Set in a counter while a writer is parked on it; the readers are counted
// in the bits below.
constexpr uint32_t kParked = 1u << 31;
// About as long as a few short calls take to return; longer waits park.
constexpr int kSpins = 1000;

// One place to park for every counter: parking is rare (a release that meets
// a call in progress), so a waker wakes every parked writer and each checks
// its own counter again. Never destroyed: library threads may still leave a
// callback while the process runs its exit handlers.
struct ParkingLot {
  std::mutex mutex;
  std::condition_variable woken;
};
inline ParkingLot& parkingLot() {
  static ParkingLot* lot = new ParkingLot;
  return *lot;
}

[[gnu::noinline, gnu::cold]] inline void wakeParked() {
  ParkingLot& lot = parkingLot();
  // Taken and left before the wake-up, so that a writer between its check
  // and its wait (it holds the mutex there) cannot miss it.
  { std::lock_guard<std::mutex> turn(lot.mutex); }
  lot.woken.notify_all();
}

// A reader counts itself in.
inline void enter(std::atomic<uint32_t>& counter) {
  counter.fetch_add(1, std::memory_order_seq_cst);
}

// A reader counts itself out; the last one out wakes a parked writer.
inline void leave(std::atomic<uint32_t>& counter) {
  if (counter.fetch_sub(1, std::memory_order_release) == (kParked | 1))
    wakeParked();
}

// The number of readers inside.
inline uint32_t readers(const std::atomic<uint32_t>& counter) {
  return counter.load(std::memory_order_seq_cst) & ~kParked;
}

// The writer: returns once no reader is inside, having seen all that the
// readers did before they left.
inline void waitUntilDrained(std::atomic<uint32_t>& counter) {
  for (int i = 0; i < kSpins; ++i) {
    if (readers(counter) == 0)
      return;
    cpuRelax();
  }
  ParkingLot& lot = parkingLot();
  std::unique_lock<std::mutex> turn(lot.mutex);
  // Marked again before every check: another writer parked on the same
  // counter may have cleared the mark since, and a reader that came and went
  // in between would then wake nobody.
  for (;;) {
    counter.fetch_or(kParked, std::memory_order_seq_cst);
    if (readers(counter) == 0)
      break;
    lot.woken.wait(turn);
  }
  counter.fetch_and(~kParked, std::memory_order_acq_rel);
}

}  // namespace reader_count

}  // namespace kqmedia
