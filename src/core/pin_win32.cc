// Library threads may call the event trampoline until the process ends, so
// the module's image must never be unmapped: it pins itself when it is loaded,
// the Windows counterpart of linking with -z nodelete.
#include <windows.h>

namespace {

bool pinThisModule() {
  HMODULE self = nullptr;
  // Any address inside the image names it; a pinned module stays loaded
  // whatever FreeLibrary calls follow.
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&pinThisModule), &self) != 0;
}

const bool g_pinned = pinThisModule();

}  // namespace
