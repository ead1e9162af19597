// Files named by UTF-8 text, the encoding of every name the library is given
// or hands back. POSIX file functions take such names as they are; Windows'
// narrow ones read them in the ANSI code page, so there they go through
// UTF-16 (files_win32.cc).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kqref {

std::filesystem::path pathFromUtf8(const std::string& name);
std::string pathToUtf8(const std::filesystem::path& path);

// std::fopen for a UTF-8 name.
std::FILE* openFile(const std::string& name, const char* mode);

// The context text as UTF-8. The addon hands it over in the process's ANSI
// code page, which is UTF-8 on POSIX systems and a legacy code page on
// Windows.
std::string contextTextToUtf8(const char* text);

}  // namespace kqref
