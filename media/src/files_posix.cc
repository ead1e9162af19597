/*
 * Hands UTF-8 names and context text through unchanged; a null text becomes empty.
 */
#include "files.h"

namespace kqref {

std::FILE* openFile(const std::string& name, const char* mode) {
  return std::fopen(name.c_str(), mode);
}

std::string contextTextToUtf8(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace kqref
