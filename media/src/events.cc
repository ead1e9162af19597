#include "events.h"

#include <utility>

namespace kqref {

EventWorker::EventWorker(KQEventCallback cb, void* user) : m_cb(cb), m_user(user) {
  m_thread = std::thread([this] { run(); });
}

void EventWorker::post(int32_t first, int32_t second, std::string text) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
      return;
    m_queue.push_back({first, second, std::move(text)});
  }
  m_wake.notify_one();
}

void EventWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable())
    m_thread.join();
}

void EventWorker::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_queue.empty())
      return;  // Stopping, and everything has been delivered.
    Event e = std::move(m_queue.front());
    m_queue.pop_front();
    // The callback runs without the lock, so posting never waits for it.
    lock.unlock();
    if (m_cb)
      m_cb(m_user, e.first, e.second, e.text.c_str());
    lock.lock();
  }
}

}  // namespace kqref
