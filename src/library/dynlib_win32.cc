#include <windows.h>

#include <algorithm>

#include "core/utf16_win32.h"
#include "library/dynlib.h"

namespace kqmedia {

// The wide function, so that every path that Windows can name loads; the
// ANSI form would turn characters outside its code page into "?".
LibraryModule loadLibrary(const std::string& path) {
  return reinterpret_cast<LibraryModule>(LoadLibraryW(utf8ToUtf16(path).c_str()));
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
  std::wstring name = utf8ToUtf16(path);
  std::replace(name.begin(), name.end(), L'/', L'\\');
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name.c_str(), &module) !=
         0;
}

int32_t lastLoadError() {
  return static_cast<int32_t>(GetLastError());
}

}  // namespace kqmedia
