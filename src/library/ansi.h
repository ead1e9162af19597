// Conversion of UTF-8 text to the code page that the platform's narrow file
// functions use (the ANSI code page on Windows).
#pragma once

#include <string>

namespace kqmedia {

std::string utf8ToAnsi(const char* text);

}  // namespace kqmedia
