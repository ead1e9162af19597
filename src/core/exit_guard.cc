#include "core/exit_guard.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kqmedia {
namespace exit_guard {

namespace {

// Sequentially consistent on both sides: either the exit sees a call counted
// in, or the call sees the exit.
std::atomic<bool> g_exiting{false};
std::atomic<int> g_callsInside{0};
// Far longer than any one call. Windows runs a module's exit handlers after
// it has ended every other thread, so a call counted in there never leaves.
constexpr auto kExitWait = std::chrono::seconds(2);
// The kinds created since the last load (under the process lock).
unsigned g_createdSinceLoad = 0;

void atExit() {
  stopCalls();
}

}  // namespace

Call::Call() {
  g_callsInside.fetch_add(1);
  m_allowed = !g_exiting.load();
  if (!m_allowed)
    g_callsInside.fetch_sub(1);
}

Call::~Call() {
  if (m_allowed)
    g_callsInside.fetch_sub(1);
}

void stopCalls() {
  g_exiting.store(true);
  auto deadline = std::chrono::steady_clock::now() + kExitWait;
  while (g_callsInside.load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void rearmAfterLoad() {
  g_createdSinceLoad = 0;
  std::atexit(atExit);
}

void rearmAfterCreation(unsigned kind) {
  if (g_createdSinceLoad & kind)
    return;
  g_createdSinceLoad |= kind;
  std::atexit(atExit);
}

}  // namespace exit_guard
}  // namespace kqmedia
