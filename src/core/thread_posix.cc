/*
 * Runs a body on a pthread; the heap-held record carries body and argument across, and the
 * destructor joins before freeing it.
 */
#include <pthread.h>

#include "core/thread.h"

namespace kqmedia {

struct NativeThread::Platform {
  pthread_t thread;
  bool joinable = false;
  Body body = nullptr;
  void* arg = nullptr;
};

namespace {

void* runBody(void* platform) {
  auto* p = static_cast<NativeThread::Platform*>(platform);
  p->body(p->arg);
  return nullptr;
}

}  // namespace

NativeThread::NativeThread() : m_platform(new Platform) {}

NativeThread::~NativeThread() {
  join();
}

bool NativeThread::start(Body body, void* arg) {
  if (m_platform->joinable)
    return false;
  // Stored before pthread_create, since the new thread may read both before that call returns.
  m_platform->body = body;
  m_platform->arg = arg;
  m_platform->joinable =
      pthread_create(&m_platform->thread, nullptr, runBody, m_platform.get()) == 0;
  return m_platform->joinable;
}

void NativeThread::join() {
  if (!m_platform->joinable)
    return;
  pthread_join(m_platform->thread, nullptr);
  // Makes a second join, such as the destructor's, a no-op and lets start run again.
  m_platform->joinable = false;
}

}  // namespace kqmedia
