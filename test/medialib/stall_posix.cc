#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include "stall.h"

namespace kqstandin {

namespace {

int64_t threadNumber() {
  return static_cast<int64_t>(::syscall(SYS_gettid));
}

// Whether the thread is inside write(2), or waits to write (poll), as the
// kernel shows it: the first field of /proc/self/task/<tid>/syscall is the
// number of the call it is in.
bool isWriting(int64_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  if (!(file >> number))
    return false;
#ifdef SYS_poll
  if (number == SYS_poll)
    return true;
#endif
  return number == SYS_write || number == SYS_ppoll;
}

}  // namespace

ReleaseStall::ReleaseStall(std::string pipePath, int threads)
    : m_path(std::move(pipePath)), m_releasingThread(threadNumber()), m_remaining(threads) {}

bool ReleaseStall::fill() {
  int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  char block[4096] = {};
  for (int i = 0; i < 4096; ++i) block[i] = '.';
  block[4095] = '\n';
  ssize_t written = 0;
  do {
    written = ::write(fd, block, sizeof block);
  } while (written > 0);
  // Room for less than a block may be left: filled with single bytes.
  while (::write(fd, ".", 1) == 1) {
  }
  m_filled = errno == EAGAIN;
  ::close(fd);
  return m_filled;
}

void ReleaseStall::waitForStall() const {
  if (!m_filled)
    return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!isWriting(m_releasingThread) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ReleaseStall::done() {
  if (m_remaining.fetch_sub(1) != 1 || !m_filled)
    return;
  int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return;
  char block[4096];
  while (::read(fd, block, sizeof block) > 0) {
  }
  ::close(fd);
}

}  // namespace kqstandin
