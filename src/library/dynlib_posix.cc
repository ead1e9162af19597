#include <dlfcn.h>

#include <cerrno>

#include "library/dynlib.h"

namespace kqmedia {

namespace {

// Makes the system's C++ runtime part of the process, visible to every
// library loaded later and never unloaded, as a host that links it itself
// (Node.js) has it from the start. glibc never unloads an image that was the
// first to define one of its unique symbols (template statics and the
// statics of inline functions, STB_GNU_UNIQUE); a C++ library defines many
// that libstdc++ defines too. With libstdc++ already in the global scope,
// libstdc++ is their first definition, for every library; were the library
// the first to bring it in, the library would be, and would stay in the
// process. The addon's own libstdc++ may be linked in statically and then
// defines nothing here. A system without libstdc++.so.6 has no C++ library
// linked against it either, so a failure changes nothing.
void holdCxxRuntime() {
  static void* const runtime = dlopen("libstdc++.so.6", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  (void)runtime;
}

}  // namespace

LibraryModule loadLibrary(const std::string& path) {
  holdCxxRuntime();
  // Reset error status, so that the code read after a failure is this call's.
  errno = 0;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findSymbol(LibraryModule module, const char* name) {
  return dlsym(module, name);
}

void unloadLibrary(LibraryModule module) {
  dlclose(module);
}

bool libraryResident(const std::string& path) {
  // RTLD_NOLOAD finds the image by the name it was loaded under (or by its
  // file) and never maps it; the reference it takes is given back at once.
  LibraryModule module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!module)
    return false;
  dlclose(module);
  return true;
}

int32_t lastLoadError() {
  // dlerror() holds the text; errno is the nearest thing to a numeric code.
  dlerror();
  return errno;
}

}  // namespace kqmedia
