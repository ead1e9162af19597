/*
 * Delivers scripted events to a callback, either on the calling thread or on threads of its own.
 * Both raiseDuring and startRaisers end in raiseSeries, which paces the events and leaves the
 * choice of arguments to raiseOne. A StopSignal, where given, ends a series early, and a global
 * counter tracks the threads still at work.
 */
#include "raisers.h"

#include <string>

#include "stall.h"

namespace kqstandin {

namespace {

std::atomic<int> g_activeThreads{0};

// Counts the thread as active from before it starts until its last event.
template <typename Body>
std::thread countedThread(Body body) {
  g_activeThreads.fetch_add(1, std::memory_order_relaxed);
  return std::thread([body] {
    body();
    g_activeThreads.fetch_sub(1, std::memory_order_release);
  });
}

// A zero length returns true even after a stop, so raiseSeries must check the signal itself before
// each event.
bool pauseFor(StopSignal* stop, std::chrono::microseconds length) {
  if (length.count() <= 0)
    return true;
  if (stop)
    return stop->pause(length);
  std::this_thread::sleep_for(length);
  return true;
}

// Text built here lives only until the callback returns, so a receiver that needs it longer has to
// copy it.
void raiseOne(const Raiser& r, EventTarget target, int32_t thread, int64_t seq) {
  int32_t first = r.first.value_or(thread);
  int32_t second = r.second.value_or(static_cast<int32_t>(seq));
  switch (r.textMode) {
    case TextMode::kFixed:
      target.cb(target.user, first, second, r.text.c_str());
      return;
    case TextMode::kNull:
      target.cb(target.user, first, second, nullptr);
      return;
    case TextMode::kClock: {
      auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::string text =
          std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
      target.cb(target.user, first, second, text.c_str());
      return;
    }
    case TextMode::kSequence: {
      std::string text = std::to_string(thread) + ":" + std::to_string(seq);
      target.cb(target.user, first, second, text.c_str());
      return;
    }
  }
}

}  // namespace

int activeRaiserThreads() {
  // Acquire pairs with the release decrement in countedThread, so a caller that reads 0 also sees
  // what those threads wrote.
  return g_activeThreads.load(std::memory_order_acquire);
}

void StopSignal::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag changes under the mutex so that pause() cannot check it, miss the notification and
    // then sleep its full length.
    flag_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool StopSignal::pause(std::chrono::microseconds length) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_for(lock, length, [this] { return stopped(); });
}

void raiseSeries(const Raiser& r, EventTarget target, int32_t thread, StopSignal* stop) {
  if (!target.cb)
    return;
  if (r.forgeUser)
    target.user = reinterpret_cast<void*>(static_cast<uintptr_t>(r.user));
  if (!pauseFor(stop, std::chrono::milliseconds(r.delayMs)))
    return;
  // A negative count runs until the signal. With count 3 and intervalUs 500, the events have seq
  // 0, 1 and 2 with two pauses between them and none after the last.
  for (int64_t seq = 0; r.count < 0 || seq < r.count; ++seq) {
    if (seq > 0 && !pauseFor(stop, std::chrono::microseconds(r.intervalUs)))
      return;
    if (stop && stop->stopped())
      return;
    raiseOne(r, target, thread, seq);
    if (stop)
      stop->raised.fetch_add(1, std::memory_order_relaxed);
  }
}

void raiseDuring(const Raiser& r, EventTarget target) {
  if (r.threads == 0) {
    raiseSeries(r, target, 0, nullptr);
    return;
  }
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < r.threads; ++t) {
    threads.push_back(countedThread([r, target, t] { raiseSeries(r, target, t, nullptr); }));
  }
  for (std::thread& thread : threads) thread.join();
}

void startRaisers(const Raiser& r, EventTarget target, const std::shared_ptr<StopSignal>& stop,
                  std::vector<std::thread>* threads, const std::shared_ptr<ReleaseStall>& stall) {
  for (int32_t t = 0; t < r.threads; ++t) {
    // The raiser and the shared pointers are captured by copy, so a detached thread can outlive
    // the object and the caller's references.
    threads->push_back(countedThread([r, target, t, stop, stall] {
      if (stall)
        stall->waitForStall();
      raiseSeries(r, target, t, stop.get());
      // This is reached even when raiseSeries returns early, so the stall hears from every thread.
      if (stall)
        stall->done();
    }));
  }
}

}  // namespace kqstandin
