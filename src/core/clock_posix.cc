#include <sys/time.h>

#include "core/clock.h"

namespace kqmedia {

LocalTime currentLocalTime() {
  LocalTime now{};
  timeval tv{};
  gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  // The reentrant form: the log is written from the library's threads too.
  localtime_r(&seconds, &now.fields);
  now.millisecond = static_cast<int>(tv.tv_usec / 1000);
  return now;
}

}  // namespace kqmedia
