#include "core/process_lock.h"

namespace kqmedia {

std::mutex& ProcessLock::mutex() {
  // Never destroyed: library threads may still deliver while the process
  // runs its exit handlers, and an environment's teardown takes the lock.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

}  // namespace kqmedia
