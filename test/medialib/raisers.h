// Raising scripted events into the addon's callback, from the calling thread
// or from threads of the stand-in's own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "library/entry_points.h"
#include "script.h"

namespace kqstandin {

class ReleaseStall;

// What an event goes to: the callback and user pointer given at creation.
struct EventTarget {
  KQEventCallback cb = nullptr;
  void* user = nullptr;
};

// Tells raiser threads to stop, and cuts their pauses short so that a
// release never waits out a long delay.
class StopSignal {
 public:
  void stop();
  bool stopped() const { return flag_.load(std::memory_order_acquire); }
  // False when the signal came before the pause ran out.
  bool pause(std::chrono::microseconds length);
  // Events the threads behind this signal have raised so far.
  std::atomic<int64_t> raised{0};

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> flag_{false};
};

// One thread's share of a raiser. Checks the signal (if any) before every
// event, so nothing is raised once stop() has returned and the thread is
// joined.
void raiseSeries(const Raiser& r, EventTarget target, int32_t thread, StopSignal* stop);

// A "during" raiser: the calling thread raises itself when threads is 0;
// otherwise the threads are joined before this returns.
void raiseDuring(const Raiser& r, EventTarget target);

// Raiser threads that have not finished raising yet.
int activeRaiserThreads();

// Starts the threads of an "after" or "afterRelease" raiser into *threads.
// With a stall, each thread waits for it before raising and reports to it
// after (stall.h).
void startRaisers(const Raiser& r, EventTarget target, const std::shared_ptr<StopSignal>& stop,
                  std::vector<std::thread>* threads,
                  const std::shared_ptr<ReleaseStall>& stall = nullptr);

}  // namespace kqstandin
