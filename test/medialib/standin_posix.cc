// ELF load and unload notifications of the stand-in image.
#include "image_hooks.h"

namespace {

__attribute__((constructor)) void kqStandinLoaded() {
  kqstandin::onImageLoad();
}

// Runs at dlclose, and at exit when the image was never closed.
__attribute__((destructor)) void kqStandinUnloading() {
  kqstandin::onImageUnload();
}

}  // namespace
