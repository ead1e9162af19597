// DLL load and unload notifications of the dependency image.
#include <windows.h>

#include "dep.h"

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH)
    kqstandin::depLoaded();
  if (reason == DLL_PROCESS_DETACH)
    kqstandin::depUnloading();
  return TRUE;
}
