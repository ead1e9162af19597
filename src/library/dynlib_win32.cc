#include <windows.h>

#include "library/dynlib.h"

namespace kqmedia {

LibraryModule loadLibrary(const std::string& path) {
  return reinterpret_cast<LibraryModule>(LoadLibraryA(path.c_str()));
}

void* findSymbol(LibraryModule module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void unloadLibrary(LibraryModule module) {
  FreeLibrary(static_cast<HMODULE>(module));
}

int32_t lastLoadError() {
  return static_cast<int32_t>(GetLastError());
}

}  // namespace kqmedia
