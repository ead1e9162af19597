#include <windows.h>

#include <algorithm>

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

bool libraryResident(const std::string& path) {
  // GetModuleHandleEx compares paths with backslashes only, and takes no
  // reference to the module it finds.
  std::string name = path;
  std::replace(name.begin(), name.end(), '/', '\\');
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name.c_str(), &module) !=
         0;
}

int32_t lastLoadError() {
  return static_cast<int32_t>(GetLastError());
}

}  // namespace kqmedia
