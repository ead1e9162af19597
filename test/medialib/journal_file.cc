#include "journal_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kqstandin {

namespace {

std::mutex& journalMutex() {
  // Never destroyed: raiser threads and the unload hook may still journal
  // while the process runs its exit handlers.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

}  // namespace

std::string environmentValue(const char* name) {
#if defined(_WIN32)
  // The A form answers in the ANSI code page, as the C runtime's copy does.
  std::string value(256, '\0');
  for (;;) {
    DWORD length = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
#else
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
#endif
}

std::string journalPathFromEnvironment() {
  return environmentValue("KQSTANDIN_JOURNAL");
}

void appendJournalLine(const std::string& path, const std::string& line) {
  std::string whole = line;
  whole += '\n';
  std::lock_guard<std::mutex> lock(journalMutex());
  // Opened per line: a test may remove or rotate the file between rounds,
  // and on Windows an open handle would keep it from doing so.
  std::ofstream out;
  // Unbuffered, so the whole line goes down in a single write and a reader
  // following the file never sees half of it.
  out.rdbuf()->pubsetbuf(nullptr, 0);
  out.open(path, std::ios::out | std::ios::app | std::ios::binary);
  if (!out)
    return;
  out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
}

uint64_t journalSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return 0;
  return static_cast<uint64_t>(in.tellg());
}

bool journalHasLine(const std::string& path, uint64_t from, const std::vector<std::string>& fns) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  in.seekg(static_cast<std::streamoff>(from));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& fn : fns) {
    if (text.find("\"fn\":\"" + fn + "\"") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace kqstandin
