#include <dlfcn.h>

#include <cerrno>

#include "library/dynlib.h"

namespace kqmedia {

namespace {

// Makes the system's C++ runtime part of the process, visible to every
// library loaded later and never unloaded, as a host that links it itself
// (Node.js) has it from the start. glibc never unloads an image that was the
// first in its lookup order to define a unique symbol (STB_GNU_UNIQUE: what
// GCC makes of template statics and of the statics of inline functions), and
// a C++ library may define some that libstdc++ defines too (its own copies of
// libstdc++'s instantiations). With libstdc++ in the global scope, which is
// searched first, libstdc++ defines those first whatever the library is;
// were the library the first to bring libstdc++ in, the library would, and
// would never leave the process. The addon's own libstdc++, when linked in
// statically, is hidden and defines nothing here. A system without
// libstdc++.so.6 has no library linked against it, so a failure changes
// nothing.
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
