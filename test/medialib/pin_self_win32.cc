// Pins the image as it loads, so that FreeLibrary never unloads it: what a
// DLL that must outlive its users does, and the Windows counterpart of an
// ELF image that glibc keeps for good.
#include <windows.h>

namespace {

struct PinSelf {
  PinSelf() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(this), &self);
  }
} pinSelf;

}  // namespace
