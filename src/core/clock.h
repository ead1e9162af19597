// Local wall-clock time with a millisecond part, per platform.
#pragma once

#include <ctime>

namespace kqmedia {

struct LocalTime {
  std::tm fields;
  int millisecond;
};

LocalTime currentLocalTime();

}  // namespace kqmedia
