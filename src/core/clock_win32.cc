#include <sys/timeb.h>

#include "core/clock.h"

namespace kqmedia {

LocalTime currentLocalTime() {
  LocalTime now{};
  __timeb64 tb{};
  _ftime64_s(&tb);
  // The per-thread form: the log is written from the library's threads too.
  _localtime64_s(&now.fields, &tb.time);
  now.millisecond = tb.millitm;
  return now;
}

}  // namespace kqmedia
