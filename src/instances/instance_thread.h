// An instance's own thread. From an instance's first asynchronous call on,
// every library call for it is made on this thread, one at a time and in the
// order in which JavaScript made them: the asynchronous ones settle a
// promise later, the synchronous ones wait for theirs. The library's release
// of the instance is the thread's last call. What a call is, and what comes
// of it, is the job's business (job.h); the thread only queues, runs and
// delivers jobs.
#pragma once

#include <node_api.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread.h"

namespace kqmedia {

class KQMediaBase;
struct Job;

// Memory that holds the copies of one call's bytes; kept by the thread for
// the next call, so that a frame does not fault in fresh pages.
struct MemoryBlock {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

class InstanceThread {
 public:
  // Called on the JavaScript thread of the instance's environment. Null,
  // with an exception pending, when the thread cannot be made.
  static InstanceThread* start(napi_env env);
  ~InstanceThread();

  napi_env env() const { return m_env; }
  // Whether the caller runs on the JavaScript thread that made the thread.
  bool onJsThread() const { return std::this_thread::get_id() == m_jsThread; }

  // The JavaScript thread: queues an asynchronous job.
  void submit(std::unique_ptr<Job> job);
  // The JavaScript thread: queues a synchronous job and waits until it ran.
  void runAndWait(Job& job);
  // A block of at least `size` bytes for a job's copies; no bytes when no
  // memory could be had.
  MemoryBlock takeBlock(size_t size);

  // Ends the thread: the jobs still queued run (finding the instance
  // released, they make no call), then the library's release of `released`
  // (when not null) runs on the thread as its last step. Any thread;
  // afterwards the object may be destroyed.
  void finish(KQMediaBase* released);

 private:
  explicit InstanceThread(napi_env env);
  static void body(void* self);
  void loop();
  void giveBack(MemoryBlock block);
  void deliver(std::unique_ptr<Job> job);
  static void settleOnJsThread(napi_env env, napi_value, void* context, void* data);

  napi_env m_env;
  std::thread::id m_jsThread;
  NativeThread m_thread;
  napi_threadsafe_function m_delivery = nullptr;
  // Asynchronous jobs whose promise is not settled yet (JavaScript thread
  // only): the delivery keeps the event loop alive while there are any.
  struct Pending;
  Pending* m_pending = nullptr;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_ran;
  std::deque<Job*> m_queue;
  std::vector<MemoryBlock> m_spareBlocks;
  bool m_finishing = false;
  KQMediaBase* m_released = nullptr;
};

// The instance's thread, made on its first asynchronous call; null, with an
// exception pending, when it cannot be made. Called under a lease, on the
// JavaScript thread of the instance's environment.
InstanceThread* ensureThread(KQMediaBase& instance, napi_env env);

// The first step of the release of an instance with a thread: the thread
// ends, the library's release its last call. False when the instance has no
// thread (its release is then the caller's).
bool endThread(KQMediaBase& instance);

}  // namespace kqmedia
