#include <windows.h>

#include "library/dynlib.h"

ModuleHandle loadLibrary(const std::string& path) {
  return reinterpret_cast<ModuleHandle>(LoadLibraryA(path.c_str()));
}

void* findSymbol(ModuleHandle module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void unloadLibrary(ModuleHandle module) {
  FreeLibrary(static_cast<HMODULE>(module));
}

int32_t lastLoadError() {
  return static_cast<int32_t>(GetLastError());
}
