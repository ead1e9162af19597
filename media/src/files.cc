#include "files.h"

namespace kqref {

// u8path and u8string read and write UTF-8 on every platform, where a plain
// narrow string would follow the platform's own narrow encoding.
std::filesystem::path pathFromUtf8(const std::string& name) {
  return std::filesystem::u8path(name);
}

std::string pathToUtf8(const std::filesystem::path& path) {
  return path.u8string();
}

}  // namespace kqref
