// Local wall-clock time with a millisecond part, per platform.
#pragma once

#include <ctime>

struct LocalTime {
  std::tm fields;
  int millisecond;
};

LocalTime currentLocalTime();
