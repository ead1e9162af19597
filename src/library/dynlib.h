// Loading a shared library by path, per platform.
#pragma once

#include <cstdint>
#include <string>

using ModuleHandle = void*;

// Null when the library does not load; lastLoadError() then tells why.
ModuleHandle loadLibrary(const std::string& path);
void* findSymbol(ModuleHandle module, const char* name);
void unloadLibrary(ModuleHandle module);
// The platform's last error code, as a signed number for the log.
int32_t lastLoadError();
