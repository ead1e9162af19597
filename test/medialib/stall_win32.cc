// Windows has no named pipes that a log file path can name: the stall is
// never set up, and the late threads raise without waiting.
#include <utility>

#include "stall.h"

namespace kqstandin {

ReleaseStall::ReleaseStall(std::string pipePath, int threads)
    : m_path(std::move(pipePath)), m_releasingThread(0), m_remaining(threads) {}

bool ReleaseStall::fill() {
  return false;
}

void ReleaseStall::waitForStall() const {}

void ReleaseStall::done() {
  m_remaining.fetch_sub(1);
}

}  // namespace kqstandin
