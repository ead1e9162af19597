// Opening a file by its UTF-8 name, per platform.
#pragma once

#include <cstdio>
#include <string>

namespace kqmedia {

// std::fopen for a UTF-8 path: on Windows through the wide function, so that
// a name outside the ANSI code page opens too.
std::FILE* openFile(const std::string& path, const char* mode);

}  // namespace kqmedia
