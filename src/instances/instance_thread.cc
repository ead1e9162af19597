#include "instances/instance_thread.h"

#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "core/exit_guard.h"
#include "instances/job.h"
#include "instances/media_base.h"

namespace kqmedia {

namespace {

// Blocks kept for later calls: two frames in flight, and one being filled.
constexpr size_t kSpareBlocks = 3;

napi_value doNothing(napi_env, napi_callback_info) {
  return nullptr;
}

}  // namespace

// What the delivery needs on the JavaScript thread. It belongs to the
// thread-safe function, which may outlive the thread object by the calls
// still queued on it, and is freed by its finalizer.
struct InstanceThread::Pending {
  napi_threadsafe_function delivery = nullptr;
  uint32_t count = 0;
};

InstanceThread::InstanceThread(napi_env env) : m_env(env), m_jsThread(std::this_thread::get_id()) {}

InstanceThread* InstanceThread::start(napi_env env) {
  std::unique_ptr<InstanceThread> thread(new InstanceThread(env));
  auto* pending = new Pending{nullptr, 0};
  napi_value name = nullptr;
  napi_value function = nullptr;
  napi_create_string_utf8(env, "KQMediaInstanceThread", NAPI_AUTO_LENGTH, &name);
  // Some hosts want a function even where the settling needs none.
  napi_create_function(env, "settle", NAPI_AUTO_LENGTH, doNothing, nullptr, &function);
  napi_status status = napi_create_threadsafe_function(
      env, function, nullptr, name, 0, 1, pending,
      [](napi_env, void* data, void*) { delete static_cast<Pending*>(data); }, pending,
      settleOnJsThread, &pending->delivery);
  if (status != napi_ok) {
    delete pending;
    napi_throw_error(env, nullptr, "the instance's thread could not be made");
    return nullptr;
  }
  // Idle, the delivery keeps nothing alive; submit() refs it while a promise
  // is pending.
  napi_unref_threadsafe_function(env, pending->delivery);
  thread->m_delivery = pending->delivery;
  thread->m_pending = pending;
  if (!thread->m_thread.start(body, thread.get())) {
    napi_release_threadsafe_function(pending->delivery, napi_tsfn_release);
    napi_throw_error(env, nullptr, "the instance's thread could not be started");
    return nullptr;
  }
  return thread.release();
}

InstanceThread::~InstanceThread() {
  m_thread.join();
}

void InstanceThread::submit(std::unique_ptr<Job> job) {
  if (m_pending->count++ == 0)
    napi_ref_threadsafe_function(m_env, m_delivery);
  std::lock_guard<std::mutex> turn(m_mutex);
  m_queue.push_back(job.release());
  m_wake.notify_one();
}

void InstanceThread::runAndWait(Job& job) {
  std::unique_lock<std::mutex> turn(m_mutex);
  m_queue.push_back(&job);
  m_wake.notify_one();
  m_ran.wait(turn, [&] { return job.finished; });
}

MemoryBlock InstanceThread::takeBlock(size_t size) {
  {
    std::lock_guard<std::mutex> turn(m_mutex);
    for (auto it = m_spareBlocks.begin(); it != m_spareBlocks.end(); ++it) {
      if (it->size >= size) {
        MemoryBlock block = std::move(*it);
        m_spareBlocks.erase(it);
        return block;
      }
    }
  }
  MemoryBlock block;
  // At least one byte, so that every copied plane has an address.
  block.bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  block.size = block.bytes ? size : 0;
  return block;
}

void InstanceThread::giveBack(MemoryBlock block) {
  std::lock_guard<std::mutex> turn(m_mutex);
  if (m_spareBlocks.size() < kSpareBlocks)
    m_spareBlocks.push_back(std::move(block));
}

void InstanceThread::finish(KQMediaBase* released) {
  {
    std::lock_guard<std::mutex> turn(m_mutex);
    m_finishing = true;
    m_released = released;
    m_wake.notify_one();
  }
  m_thread.join();
  // Settlements still queued are delivered; nothing is queued after this.
  napi_release_threadsafe_function(m_delivery, napi_tsfn_release);
}

void InstanceThread::body(void* self) {
  static_cast<InstanceThread*>(self)->loop();
}

void InstanceThread::loop() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> turn(m_mutex);
      m_wake.wait(turn, [&] { return !m_queue.empty() || m_finishing; });
      if (m_queue.empty())
        break;
      job = m_queue.front();
      m_queue.pop_front();
    }
    exit_guard::callUnlessExiting([&] {
      try {
        runJob(*job);
      } catch (const std::bad_alloc&) {
        // Told on the JavaScript thread, where it can be thrown.
        job->outOfMemory = true;
        job->picture = std::string();
      }
    });
    if (job->copies.bytes)
      giveBack(std::move(job->copies));
    if (job->deferred) {
      deliver(std::unique_ptr<Job>(job));
    } else {
      std::lock_guard<std::mutex> turn(m_mutex);
      job->finished = true;
      m_ran.notify_all();
    }
  }
  if (m_released)
    exit_guard::callUnlessExiting([&] { m_released->callRelease(); });
}

void InstanceThread::deliver(std::unique_ptr<Job> job) {
  // The queue is unlimited, so the call never waits. It fails only while
  // the environment ends, when no promise can be settled any more.
  if (napi_call_threadsafe_function(m_delivery, job.get(), napi_tsfn_blocking) == napi_ok)
    job.release();
}

void InstanceThread::settleOnJsThread(napi_env env, napi_value, void* context, void* data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  auto* pending = static_cast<Pending*>(context);
  // Without an environment the function is being torn down: only free.
  if (env == nullptr)
    return;
  settleJob(env, *job);
  if (--pending->count == 0)
    napi_unref_threadsafe_function(env, pending->delivery);
}

namespace {

// Set while releaseBeforeDelivery runs on this thread: the host removes the
// hook itself once it has run.
thread_local bool t_inReleaseHook = false;

// The environment cleanup hook of an instance with a thread. Added after the
// thread's delivery function was made, so it runs before the host's teardown
// of that function (hooks run newest first): the thread is joined and the
// function released while it is still whole.
void releaseBeforeDelivery(void* handle) {
  ProcessLock lock;
  t_inReleaseHook = true;
  instanceRegistry().release(lock, static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)),
                             kMediaBaseKinds, nullptr);
  t_inReleaseHook = false;
}

void* hookArg(InstanceHandle handle) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

}  // namespace

InstanceThread* ensureThread(KQMediaBase& instance, napi_env env) {
  if (InstanceThread* existing = instance.thread())
    return existing;
  InstanceThread* made = InstanceThread::start(env);
  if (!made)
    return nullptr;
  InstanceThread* expected = nullptr;
  if (instance.m_thread.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    napi_add_env_cleanup_hook(env, releaseBeforeDelivery, hookArg(instance.m_instanceHandle));
    return made;
  }
  // Another call made one first; this one has had no job.
  made->finish(nullptr);
  delete made;
  return expected;
}

bool endThread(KQMediaBase& instance) {
  InstanceThread* thread = instance.m_thread.exchange(nullptr, std::memory_order_acq_rel);
  if (!thread)
    return false;
  // A hook can only be removed on its environment's thread; one left behind
  // (a release from another thread) finds the handle gone when it runs.
  if (thread->onJsThread() && !t_inReleaseHook)
    napi_remove_env_cleanup_hook(thread->env(), releaseBeforeDelivery,
                                 hookArg(instance.m_instanceHandle));
  // No call is inside the library now (the registry waited for the leases);
  // the jobs still queued find the instance released and make none.
  thread->finish(&instance);
  delete thread;
  return true;
}

}  // namespace kqmedia
