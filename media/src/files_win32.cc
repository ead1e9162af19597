/*
 * Carries the library's UTF-8 text over to Windows' UTF-16 calls: names and modes are widened for
 * the wide file function, and context text goes from the ANSI code page through UTF-16 to UTF-8.
 */
#include <windows.h>

#include <string>

#include "files.h"

namespace kqref {
namespace {

// Text in a code page as UTF-16; invalid bytes become what Windows puts in
// their place.
std::wstring widen(const char* text, UINT codePage) {
  // Given length -1, the count includes the terminating null: "ab" counts 3, and the resize below
  // cuts the result back to 2.
  int count = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (count <= 0)
    return std::wstring();
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, wide.data(), count);
  wide.resize(static_cast<size_t>(count) - 1);
  return wide;
}

std::string toUtf8(const std::wstring& wide) {
  int count = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (count <= 0)
    return std::string();
  std::string text(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), count, nullptr, nullptr);
  text.resize(static_cast<size_t>(count) - 1);
  return text;
}

}  // namespace

std::FILE* openFile(const std::string& name, const char* mode) {
  return _wfopen(widen(name.c_str(), CP_UTF8).c_str(), widen(mode, CP_UTF8).c_str());
}

std::string contextTextToUtf8(const char* text) {
  return text ? toUtf8(widen(text, CP_ACP)) : std::string();
}

}  // namespace kqref
