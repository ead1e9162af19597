// A release that leaves the caller stalled right after it returns (script
// "stallLogAfterRelease"): the release fills the pipe that the caller's log
// writes to, so the caller's next log line blocks; the release's late
// threads wait until the releasing thread is blocked in that write, raise
// their events, and the last of them drains the pipe, which lets the caller
// go on. The late events are then raised after the release has returned and
// before the caller's next step, whatever the machine's speed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kqstandin {

class ReleaseStall {
 public:
  // Called by the releasing thread; `threads` late threads will use it.
  ReleaseStall(std::string pipePath, int threads);
  // Fills the pipe; false where it cannot (no such pipe, or no platform
  // support), and the late threads then raise without waiting.
  bool fill();
  // A late thread, before it raises: returns once the releasing thread is
  // blocked writing (bounded, as a safety net).
  void waitForStall() const;
  // A late thread, after it has raised: the last one drains the pipe.
  void done();

 private:
  std::string m_path;
  int64_t m_releasingThread;
  bool m_filled = false;
  std::atomic<int> m_remaining;
};

}  // namespace kqstandin
