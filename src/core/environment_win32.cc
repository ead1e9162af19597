#include <windows.h>

#include <vector>

#include "core/environment.h"
#include "core/utf16_win32.h"

namespace kqmedia {

// The C runtime's getenv answers from a copy taken when the process started,
// while Node's process.env changes the process's own environment block; so
// the block is read. The W form keeps every character, which the A form's
// ANSI code page would turn into "?"; the value comes back as UTF-8, as on
// POSIX systems.
std::string environmentValue(const char* name) {
  std::wstring wideName = utf8ToUtf16(name);
  std::vector<wchar_t> value(256);
  for (;;) {
    DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0)
      return std::string();
    // A value that does not fit makes the call answer the room it needs.
    if (length < value.size())
      return utf16ToUtf8(value.data(), length);
    value.resize(length);
  }
}

}  // namespace kqmedia
