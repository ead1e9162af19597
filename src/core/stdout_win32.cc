#include <cstdio>

#include "core/stdout.h"

// Standard output is blocking here; one write and a flush keep the line whole
// and in order with what JavaScript prints.
void writeStdout(const char* data, size_t length) {
  std::fwrite(data, 1, length, stdout);
  std::fflush(stdout);
}
