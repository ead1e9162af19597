// A thread of the addon's own, per platform. Starting one reports failure
// as false: std::thread would throw, which the addon, built without
// exceptions, could only answer by ending the process.
#pragma once

#include <memory>

namespace kqmedia {

class NativeThread {
 public:
  using Body = void (*)(void* arg);

  NativeThread();
  ~NativeThread();
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  // Runs body(arg) on a new thread; false when none could be started.
  bool start(Body body, void* arg);
  // Waits for the thread's end; nothing when none was started or it was
  // joined already. Never called on the thread itself.
  void join();

  // The platform's thread record (thread_posix.cc, thread_win32.cc).
  struct Platform;

 private:
  std::unique_ptr<Platform> m_platform;
};

}  // namespace kqmedia
