#include "composition/compose_thread.h"

#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "core/exit_guard.h"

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
struct ComposeThread::Pending {
  napi_threadsafe_function delivery = nullptr;
  SettleJob settle = nullptr;
  uint32_t count = 0;
};

ComposeThread::ComposeThread(napi_env env, InstanceHandle handle, RunJob run, SettleJob settle)
    : m_env(env),
      m_jsThread(std::this_thread::get_id()),
      m_handle(handle),
      m_run(run),
      m_settle(settle) {}

ComposeThread* ComposeThread::start(napi_env env, InstanceHandle handle, RunJob run,
                                    SettleJob settle) {
  std::unique_ptr<ComposeThread> thread(new ComposeThread(env, handle, run, settle));
  auto* pending = new Pending{nullptr, settle, 0};
  napi_value name = nullptr;
  napi_value function = nullptr;
  napi_create_string_utf8(env, "KQMediaComposeThread", NAPI_AUTO_LENGTH, &name);
  // Some hosts want a function even where the settling needs none.
  napi_create_function(env, "settle", NAPI_AUTO_LENGTH, doNothing, nullptr, &function);
  napi_status status = napi_create_threadsafe_function(
      env, function, nullptr, name, 0, 1, pending,
      [](napi_env, void* data, void*) { delete static_cast<Pending*>(data); }, pending,
      settleOnJsThread, &pending->delivery);
  if (status != napi_ok) {
    delete pending;
    napi_throw_error(env, nullptr, "the composition's thread could not be made");
    return nullptr;
  }
  // Idle, the delivery keeps nothing alive; submit() refs it while a promise
  // is pending.
  napi_unref_threadsafe_function(env, pending->delivery);
  thread->m_delivery = pending->delivery;
  thread->m_pending = pending;
  if (!thread->m_thread.start(body, thread.get())) {
    napi_release_threadsafe_function(pending->delivery, napi_tsfn_release);
    napi_throw_error(env, nullptr, "the composition's thread could not be started");
    return nullptr;
  }
  return thread.release();
}

ComposeThread::~ComposeThread() {
  m_thread.join();
}

void ComposeThread::submit(std::unique_ptr<ComposeJob> job) {
  if (m_pending->count++ == 0)
    napi_ref_threadsafe_function(m_env, m_delivery);
  std::lock_guard<std::mutex> turn(m_mutex);
  m_queue.push_back(job.release());
  m_wake.notify_one();
}

void ComposeThread::runAndWait(ComposeJob& job) {
  std::unique_lock<std::mutex> turn(m_mutex);
  m_queue.push_back(&job);
  m_wake.notify_one();
  m_ran.wait(turn, [&] { return job.finished; });
}

PlaneBlock ComposeThread::takeBlock(size_t size) {
  {
    std::lock_guard<std::mutex> turn(m_mutex);
    for (auto it = m_spareBlocks.begin(); it != m_spareBlocks.end(); ++it) {
      if (it->size >= size) {
        PlaneBlock block = std::move(*it);
        m_spareBlocks.erase(it);
        return block;
      }
    }
  }
  PlaneBlock block;
  // At least one byte, so that every copied plane has an address.
  block.bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  block.size = block.bytes ? size : 0;
  return block;
}

void ComposeThread::giveBack(PlaneBlock block) {
  std::lock_guard<std::mutex> turn(m_mutex);
  if (m_spareBlocks.size() < kSpareBlocks)
    m_spareBlocks.push_back(std::move(block));
}

void ComposeThread::finish(void (*release)(void*), void* arg) {
  {
    std::lock_guard<std::mutex> turn(m_mutex);
    m_finishing = true;
    m_release = release;
    m_releaseArg = arg;
    m_wake.notify_one();
  }
  m_thread.join();
  // Settlements still queued are delivered; nothing is queued after this.
  napi_release_threadsafe_function(m_delivery, napi_tsfn_release);
}

void ComposeThread::body(void* self) {
  static_cast<ComposeThread*>(self)->loop();
}

void ComposeThread::loop() {
  for (;;) {
    ComposeJob* job = nullptr;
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
        m_run(m_handle, *job);
      } catch (const std::bad_alloc&) {
        // Told on the JavaScript thread, where it can be thrown.
        job->outOfMemory = true;
        job->picture = std::string();
      }
    });
    if (job->planes.bytes)
      giveBack(std::move(job->planes));
    if (job->deferred) {
      deliver(std::unique_ptr<ComposeJob>(job));
    } else {
      std::lock_guard<std::mutex> turn(m_mutex);
      job->finished = true;
      m_ran.notify_all();
    }
  }
  if (m_release)
    exit_guard::callUnlessExiting([&] { m_release(m_releaseArg); });
}

void ComposeThread::deliver(std::unique_ptr<ComposeJob> job) {
  // The queue is unlimited, so the call never waits. It fails only while
  // the environment ends, when no promise can be settled any more.
  if (napi_call_threadsafe_function(m_delivery, job.get(), napi_tsfn_blocking) == napi_ok)
    job.release();
}

void ComposeThread::settleOnJsThread(napi_env env, napi_value, void* context, void* data) {
  std::unique_ptr<ComposeJob> job(static_cast<ComposeJob*>(data));
  auto* pending = static_cast<Pending*>(context);
  // Without an environment the function is being torn down: only free.
  if (env == nullptr)
    return;
  pending->settle(env, *job);
  if (--pending->count == 0)
    napi_unref_threadsafe_function(env, pending->delivery);
}

}  // namespace kqmedia
