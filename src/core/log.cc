#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/environment.h"
#include "core/stdout.h"

namespace kqmedia {

std::atomic<int32_t> g_logEnabled{0};

namespace {

constexpr const char* kTag = "zidivezer";
constexpr size_t kLineSize = 1024;
constexpr size_t kDateTimeSize = 32;

// Every line reaches the stream as it is written, whole and in one write, so
// that it interleaves correctly with what JavaScript prints, never mixes with
// a line of another thread, and survives a crash of the process.
void writeLine(const char* text) {
  size_t length = strnlen(text, kLineSize - 1);
  char line[kLineSize + 1];
  std::memcpy(line, text, length);
  line[length] = '\n';
  writeOutput(line, length + 1);
}

}  // namespace

void logMessage(const char* format, ...) {
  if (g_logEnabled.load(std::memory_order_relaxed) == 0)
    return;

  char line[kLineSize];
  char dateTime[kDateTimeSize];
  std::memset(line, 0, sizeof line);
  std::memset(dateTime, 0, sizeof dateTime);

  LocalTime now = currentLocalTime();
  // A real date needs at most 23 of the 32 bytes; the compiler cannot know.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
  std::snprintf(dateTime, sizeof dateTime, "%d-%d-%d %d:%d:%d.%d", now.fields.tm_year + 1900,
                now.fields.tm_mon + 1, now.fields.tm_mday, now.fields.tm_hour, now.fields.tm_min,
                now.fields.tm_sec, now.millisecond);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  int prefix = std::snprintf(line, sizeof line, "[%s][%s] ", dateTime, kTag);
  if (prefix < 0 || static_cast<size_t>(prefix) >= sizeof line)
    return;

  va_list args;
  va_start(args, format);
  std::vsnprintf(line + prefix, sizeof line - prefix, format, args);
  va_end(args);
  writeLine(line);
}

void logStatusMessage(const char* format, int32_t status) {
  logMessage(format, status);
}

void chooseLogOutput() {
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    std::string path = environmentValue("KQMEDIA_LOG_FILE");
    if (path.empty())
      return;
    std::string failure = sendOutputToFile(path);
    if (!failure.empty()) {
      std::fprintf(
          stderr,
          "kqmedia: cannot open KQMEDIA_LOG_FILE %s (%s); the log goes to standard output\n",
          path.c_str(), failure.c_str());
      std::fflush(stderr);
    }
  });
}

void writePlainLine(const char* text) {
  writeLine(text);
}

}  // namespace kqmedia
