// Built without ALSA: no ALSA devices are offered.
#include "capture.h"

namespace kqref {

std::vector<std::string> alsaCaptureDevices() {
  return {};
}

std::unique_ptr<CaptureSource> openAlsaSource(const std::string& name, std::string& error) {
  error = "built without ALSA: " + name;
  return nullptr;
}

}  // namespace kqref
