// The thread on which an object raises its events. Posting never waits for
// the callback; stop() delivers what is queued, then joins, so no event of
// the object follows it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "library/entry_points.h"

namespace kqref {

class EventWorker {
 public:
  EventWorker(KQEventCallback cb, void* user);
  ~EventWorker() { stop(); }
  EventWorker(const EventWorker&) = delete;
  EventWorker& operator=(const EventWorker&) = delete;

  // Queues one event; dropped once stop() has begun.
  void post(int32_t first, int32_t second, std::string text);
  // Delivers every queued event, then ends the thread. Idempotent.
  void stop();

 private:
  struct Event {
    int32_t first;
    int32_t second;
    std::string text;
  };
  void run();

  KQEventCallback m_cb;
  void* m_user;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Event> m_queue;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace kqref
