#include <windows.h>

#include <vector>

#include "library/ansi.h"

namespace kqmedia {

// Two steps through UTF-16: Windows converts between code pages only by way of
// wide characters. Unrepresentable characters become the code page's default.
std::string utf8ToAnsi(const char* text) {
  if (!text)
    return std::string();
  int wideCount = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (wideCount <= 0)
    return std::string();
  std::vector<wchar_t> wide(static_cast<size_t>(wideCount) + 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), wideCount);

  int narrowCount = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (narrowCount <= 0)
    return std::string();
  std::vector<char> narrow(static_cast<size_t>(narrowCount) + 1, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow.data(), narrowCount, nullptr, nullptr);
  return std::string(narrow.data());
}

}  // namespace kqmedia
