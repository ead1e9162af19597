#include <dlfcn.h>

#include <cerrno>

#include "library/dynlib.h"

namespace kqmedia {

LibraryModule loadLibrary(const std::string& path) {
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

int32_t lastLoadError() {
  // dlerror() holds the text; errno is the nearest thing to a numeric code.
  dlerror();
  return errno;
}

}  // namespace kqmedia
