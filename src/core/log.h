// The diagnostic log: one line per message on standard output (or the file
// that KQMEDIA_LOG_FILE names), prefixed with the local time to the
// millisecond and the tag "zidivezer".
//
// The texts of the lines, here and at every call, are part of the addon's
// contract exactly as they are, misspellings included ("fucntion", "kernal",
// "toGBk"), as are the exported names ("mediaRecoder..."): programs and
// tests match them. Do not correct them.
#pragma once

#include <atomic>
#include <cstdint>

namespace kqmedia {

// Non-zero switches the log on; written only when a new media context is set
// up, read from every thread.
extern std::atomic<int32_t> g_logEnabled;

#if defined(__GNUC__)
#define KQMEDIA_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define KQMEDIA_PRINTF_FORMAT(f, a)
#endif

void logMessage(const char* format, ...) KQMEDIA_PRINTF_FORMAT(1, 2);

// A line from a table of messages, some of which show the status (one %d)
// and some of which do not. Not checked as a printf format: the compiler
// sees the tables' texts and would flag every one without a %d.
void logStatusMessage(const char* format, int32_t status);

// Reads KQMEDIA_LOG_FILE the first time the module loads in the process; a
// path that is set and not empty gets every later line, appended, instead of
// standard output. One that cannot be opened is said once on standard error.
void chooseLogOutput();

// The three plain lines ("wrapper init enter" and the like) bypass the log:
// no prefix, written whether or not the log is on.
void writePlainLine(const char* text);

}  // namespace kqmedia
