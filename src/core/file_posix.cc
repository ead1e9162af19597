/*
 * Passes the path's bytes to fopen unconverted; null means the open failed.
 */
#include "core/file.h"

namespace kqmedia {

std::FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace kqmedia
