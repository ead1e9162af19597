// GNU unique symbols (STB_GNU_UNIQUE: what GCC makes of template statics and
// of the statics of inline functions of default visibility) for the variants
// that export one. glibc keeps an image in the process for good when it is
// the first to define such a symbol.
#include <string>

namespace kqstandin_unique {

// Default visibility, as a library without -fvisibility=hidden has it: its
// static is then a unique symbol of the stand-in's own.
__attribute__((visibility("default"))) inline int& roundCount() {
  static int count = 0;
  return count;
}

}  // namespace kqstandin_unique

namespace kqstandin {

// Built as C++20, where libstdc++ no longer declares std::string's members
// as instantiated in the library, taking npos by reference instantiates it
// here: a unique symbol that libstdc++ defines too.
const void* nposAddress() {
  return &std::string::npos;
}

int countRound() {
  return ++kqstandin_unique::roundCount();
}

}  // namespace kqstandin
