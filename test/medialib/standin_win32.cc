// DLL load and unload notifications of the stand-in image.
#include <windows.h>

#include "image_hooks.h"

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      kqstandin::onImageLoad();
      break;
    case DLL_PROCESS_DETACH:
      // At process exit (reserved non-null) the other threads are gone
      // already; at FreeLibrary they still run, and joining them here would
      // wait for the loader lock this thread holds.
      kqstandin::onImageUnloadUnderLoaderLock(reserved != nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}
