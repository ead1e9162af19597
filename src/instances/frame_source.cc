#include "instances/frame_source.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/environment.h"
#include "core/file.h"
#include "core/log.h"
#include "library/ansi.h"

namespace kqmedia {

namespace {

constexpr const char* kDefaultFrameSourcePath = "E:/video/yuv/1080_1920_736.yuv";

struct FrameSource {
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::vector<uint8_t> frame;
};

FrameSource& frameSource() {
  // Open until the process ends; never destroyed, like the file itself.
  static FrameSource* source = new FrameSource;
  return *source;
}

bool readWhole(std::FILE* file, uint8_t* into, size_t size) {
  return std::fread(into, 1, size, file) == size;
}

// Fills the buffer with the next whole frame; a partial frame at the end of
// the file is never delivered.
bool fillFrame(FrameSource& source, size_t size) {
  if (size == 0)
    return true;
  if (readWhole(source.file, source.frame.data(), size))
    return true;
  std::fseek(source.file, 0, SEEK_SET);
  return readWhole(source.file, source.frame.data(), size);
}

}  // namespace

std::string frameSourcePath() {
  std::string configured = environmentValue("KQMEDIA_FRAME_SOURCE");
  return configured.empty() ? kDefaultFrameSourcePath : configured;
}

const uint8_t* readNextFrame(int64_t frameSize, std::unique_lock<std::mutex>& lock) {
  if (frameSize < 0 || frameSize > INT32_MAX) {
    logMessage("setYUV frame size error %lld", static_cast<long long>(frameSize));
    return nullptr;
  }
  FrameSource& source = frameSource();
  lock = std::unique_lock<std::mutex>(source.mutex);
  if (!source.file) {
    std::string path = frameSourcePath();
    source.file = openFile(path, "rb");
    if (!source.file) {
      logMessage("setYUV open error %s", utf8ToAnsi(path.c_str()).c_str());
      return nullptr;
    }
  }
  auto size = static_cast<size_t>(frameSize);
  // A later, larger frame grows the buffer instead of overrunning it; an
  // empty frame still has an address to hand over.
  if (source.frame.size() < size || source.frame.empty())
    source.frame.resize(size ? size : 1);
  if (!fillFrame(source, size)) {
    logMessage("setYUV read error %lld", static_cast<long long>(frameSize));
    return nullptr;
  }
  return source.frame.data();
}

}  // namespace kqmedia
