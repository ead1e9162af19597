#include <cstdlib>

#include "core/environment.h"

namespace kqmedia {

// Node's process.env writes through setenv, so getenv sees every change.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace kqmedia
