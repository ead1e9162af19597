#include "library/ansi.h"

namespace kqmedia {

// Narrow paths are plain bytes here and Node hands over UTF-8, so the text
// passes unchanged up to its first zero byte.
std::string utf8ToAnsi(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace kqmedia
