#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/stdout.h"

namespace kqmedia {

namespace {

std::atomic<int> g_outputFd{STDOUT_FILENO};

}  // namespace

std::string sendOutputToFile(const std::string& path) {
  // O_APPEND makes each write land whole at the end, also when several
  // processes share the file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    return std::strerror(errno);
  g_outputFd.store(fd, std::memory_order_release);
  return std::string();
}

void writeOutput(const char* data, size_t length) {
  int fd = g_outputFd.load(std::memory_order_acquire);
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The pipe is full; wait until the reader has taken some of it.
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, -1);
      continue;
    }
    return;
  }
}

}  // namespace kqmedia
