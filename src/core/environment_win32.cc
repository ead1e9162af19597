#include <windows.h>

#include <vector>

#include "core/environment.h"

namespace kqmedia {

// The C runtime's getenv answers from a copy taken when the process started,
// while Node's process.env changes the process's own environment block; so
// the block is read. The A form gives the ANSI code page, what the narrow
// file functions take the value in.
std::string environmentValue(const char* name) {
  std::vector<char> value(256);
  for (;;) {
    DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0)
      return std::string();
    // A value that does not fit makes the call answer the room it needs.
    if (length < value.size())
      return std::string(value.data(), length);
    value.resize(length);
  }
}

}  // namespace kqmedia
