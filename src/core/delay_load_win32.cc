// The module imports its Node-API functions from "node.exe" as delayed
// imports. This hook binds them to whatever executable started the process,
// so a host with another file name (an application embedding Node) works.
#include <windows.h>
// windows.h first: delayimp.h needs its types.
#include <delayimp.h>

namespace {

FARPROC WINAPI bindToHost(unsigned notification, PDelayLoadInfo info) {
  if (notification == dliNotePreLoadLibrary && info && info->szDll &&
      lstrcmpiA(info->szDll, "node.exe") == 0) {
    return reinterpret_cast<FARPROC>(GetModuleHandleA(nullptr));
  }
  return nullptr;
}

}  // namespace

// The loader reads this variable by name.
PfnDliHook __pfnDliNotifyHook2 = bindToHost;
