// ELF load and unload notifications of the dependency image.
#include "dep.h"

namespace {

__attribute__((constructor)) void kqDepLoaded() {
  kqstandin::depLoaded();
}
__attribute__((destructor)) void kqDepUnloading() {
  kqstandin::depUnloading();
}

}  // namespace
