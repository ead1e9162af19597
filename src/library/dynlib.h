// Loading a shared library by path, per platform.
#pragma once

#include <cstdint>
#include <string>

namespace kqmedia {

// A loaded shared library (the media library or its dependency), as dlopen
// or LoadLibraryA returns it; not to be confused with a library handle (an
// object inside the media library) or an instance handle (a registry number).
using LibraryModule = void*;

// Paths are UTF-8. Null when the library does not load; lastLoadError() then
// tells why.
LibraryModule loadLibrary(const std::string& path);
void* findSymbol(LibraryModule module, const char* name);
void unloadLibrary(LibraryModule module);
// Whether the library loaded from this path is still in the process: the
// loader may keep it after its last unload, or another module may hold it.
bool libraryResident(const std::string& path);
// The platform's last error code, as a signed number for the log.
int32_t lastLoadError();

}  // namespace kqmedia
