// A composition's own thread. From the first asynchronous call of a
// composition on, every library call for it is made on this thread, one at
// a time and in the order in which JavaScript made them: the asynchronous
// ones settle a promise later, the synchronous ones wait for theirs. The
// library's release of the composition is the thread's last call.
#pragma once

#include <node_api.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "composition/layer_record.h"
#include "core/thread.h"
#include "instances/registry.h"

namespace kqmedia {

// Memory that holds the copies of one call's planes; kept by the thread for
// the next call, so that a frame does not fault in fresh pages.
struct PlaneBlock {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// One call for the thread: what to do, with what, and what came of it.
struct ComposeJob {
  enum Step : uint8_t { kCompose = 1, kPicture = 2, kBackground = 4 };
  uint8_t steps = 0;
  // The picture as the bytes of the library's base64 data: URL.
  bool decodePicture = false;
  // The layers: the caller's (a synchronous call, which waits) or the job's
  // own, whose planes point into `planes` (an asynchronous one).
  const KQLayerList* list = nullptr;
  const KQLayerRecord* record = nullptr;
  KQLayerList ownList;
  PlaneBlock planes;

  // Whether the library was called: false when the composition had been
  // released before the job's turn came.
  bool ran = false;
  int32_t status = 0;
  // The picture answer's bytes, or the JPEG decoded from it.
  std::string picture;
  bool decoded = false;
  // The answer did not fit in memory (std::bad_alloc on the thread).
  bool outOfMemory = false;

  // An asynchronous job's promise, settled on the JavaScript thread.
  napi_deferred deferred = nullptr;
  // A synchronous job: set once it has run.
  bool finished = false;
};

// Makes a job's library calls on the thread, for the composition the
// handle names (looked up afresh: it may be gone).
using RunJob = void (*)(InstanceHandle handle, ComposeJob& job);
// Settles an asynchronous job's promise, on the JavaScript thread.
using SettleJob = void (*)(napi_env env, ComposeJob& job);

class ComposeThread {
 public:
  // Called on the JavaScript thread of the composition's environment. Null,
  // with an exception pending, when the thread cannot be made.
  static ComposeThread* start(napi_env env, InstanceHandle handle, RunJob run, SettleJob settle);
  ~ComposeThread();

  napi_env env() const { return m_env; }
  // Whether the caller runs on the JavaScript thread that made the thread.
  bool onJsThread() const { return std::this_thread::get_id() == m_jsThread; }

  // The JavaScript thread: queues an asynchronous job.
  void submit(std::unique_ptr<ComposeJob> job);
  // The JavaScript thread: queues a synchronous job and waits until it ran.
  void runAndWait(ComposeJob& job);
  // A block of at least `size` bytes for a job's planes.
  PlaneBlock takeBlock(size_t size);

  // Ends the thread: the jobs still queued run (finding the composition
  // released, they make no call), then `release(arg)` runs on the thread as
  // its last step. Any thread; afterwards the object may be destroyed.
  void finish(void (*release)(void*), void* arg);

 private:
  ComposeThread(napi_env env, InstanceHandle handle, RunJob run, SettleJob settle);
  static void body(void* self);
  void loop();
  void giveBack(PlaneBlock block);
  void deliver(std::unique_ptr<ComposeJob> job);
  static void settleOnJsThread(napi_env env, napi_value, void* context, void* data);

  napi_env m_env;
  std::thread::id m_jsThread;
  InstanceHandle m_handle;
  RunJob m_run;
  SettleJob m_settle;
  NativeThread m_thread;
  napi_threadsafe_function m_delivery = nullptr;
  // Asynchronous jobs whose promise is not settled yet (JavaScript thread
  // only): the delivery keeps the event loop alive while there are any.
  struct Pending;
  Pending* m_pending = nullptr;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_ran;
  std::deque<ComposeJob*> m_queue;
  std::vector<PlaneBlock> m_spareBlocks;
  bool m_finishing = false;
  void (*m_release)(void*) = nullptr;
  void* m_releaseArg = nullptr;
};

}  // namespace kqmedia
