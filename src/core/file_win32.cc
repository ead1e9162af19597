/*
 * Converts the mode as well as the path, because _wfopen takes both as wide strings.
 */
#include <stdio.h>

#include "core/file.h"
#include "core/utf16_win32.h"

namespace kqmedia {

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(utf8ToUtf16(path).c_str(), utf8ToUtf16(mode).c_str());
}

}  // namespace kqmedia
