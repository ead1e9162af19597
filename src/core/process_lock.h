// The one lock of the state that every JavaScript environment of the process
// shares: the media context, the registry's writers, and the creation and
// release of every instance (which keeps a pointer to the context).
#pragma once

#include <mutex>

namespace kqmedia {

// Holding one means holding the lock. Every writer of that state takes a
// `const ProcessLock&`, which only a holder can pass, so the compiler checks
// the rule that a writer's caller holds the lock. It cannot be copied, moved
// or released early: a lock that might be gone behind a reference would make
// the rule a comment again.
class ProcessLock {
 public:
  ProcessLock() : m_guard(mutex()) {}
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  static std::mutex& mutex();
  std::lock_guard<std::mutex> m_guard;
};

}  // namespace kqmedia
