// Built without a backend for the system's capture devices: only the tone
// and WAV devices are offered.
#include "capture.h"

namespace kqref {

const SystemDevices* systemDevices() {
  return nullptr;
}

}  // namespace kqref
