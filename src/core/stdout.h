// Writing whole lines to standard output, per platform.
#pragma once

#include <cstddef>

// Writes all of the bytes, or gives up only on a real error. Node makes a
// piped standard output non-blocking, so a plain stdio write could drop
// lines when the pipe is full.
void writeStdout(const char* data, size_t length);
