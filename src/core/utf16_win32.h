// UTF-8 and UTF-16, for the wide Windows functions: every name that Windows
// can name reaches them, where the narrow ones see the ANSI code page only.
#pragma once

#include <windows.h>

#include <string>

namespace kqmedia {

// Invalid UTF-8 becomes what Windows puts in its place (U+FFFD).
inline std::wstring utf8ToUtf16(const std::string& text) {
  int count =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

inline std::string utf16ToUtf8(const wchar_t* text, size_t length) {
  int count =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(count > 0 ? count : 0), '\0');
  if (count > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), count, nullptr,
                        nullptr);
  return narrow;
}

}  // namespace kqmedia
