#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/stdout.h"
#include "core/utf16_win32.h"

namespace kqmedia {

namespace {

// Null while the lines go to standard output.
std::atomic<HANDLE> g_outputFile{nullptr};

// Appends from two threads may land on the same end of the file (Wine moves
// to the end and then writes), so the writes to the file take turns.
std::mutex& fileWrites() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

}  // namespace

std::string sendOutputToFile(const std::string& path) {
  // Append access alone makes every write land at the end of the file.
  // The path is UTF-8; the wide function opens every name.
  HANDLE file =
      CreateFileW(utf8ToUtf16(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return "Windows error " + std::to_string(GetLastError());
  g_outputFile.store(file, std::memory_order_release);
  return std::string();
}

// Standard output is blocking here; one write and a flush keep the line whole
// and in order with what JavaScript prints.
void writeOutput(const char* data, size_t length) {
  if (HANDLE file = g_outputFile.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> turn(fileWrites());
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  std::fwrite(data, 1, length, stdout);
  std::fflush(stdout);
}

}  // namespace kqmedia
