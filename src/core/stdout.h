// Writing whole lines to the log's output, per platform: standard output,
// or the file that the process named instead.
#pragma once

#include <cstddef>
#include <string>

namespace kqmedia {

// Sends every later line to the file at `path`, appended, instead of
// standard output. Empty on success; otherwise why the file could not be
// opened, and standard output stays the output.
std::string sendOutputToFile(const std::string& path);

// Writes all of the bytes to the output in one write, or gives up only on a
// real error. Node makes a piped standard output non-blocking, so a plain
// stdio write could drop lines when the pipe is full.
void writeOutput(const char* data, size_t length);

}  // namespace kqmedia
