#include "built_string.h"

#include <algorithm>
#include <cstring>

#include "raw_layout.h"

namespace kqstandin {

namespace {

// Written over a string once it is no longer valid, so that an addon still
// reading it finds a block address that faults instead of stale text.
constexpr unsigned char kScribble = 0xDB;

template <typename T>
void writeAt(unsigned char* base, size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof value);
}

}  // namespace

BuiltString::BuiltString(const ScriptedString& scripted) {
  const std::string& bytes = scripted.bytes;
  if (scripted.block) {
    // One byte past the larger of length and capacity, for the terminating zero.
    blockSize_ = std::max<size_t>(bytes.size(), static_cast<size_t>(scripted.capacity)) + 1;
    block_ = new char[blockSize_]();
    std::memcpy(block_, bytes.data(), bytes.size());
    writeAt(raw_, 0, reinterpret_cast<uintptr_t>(block_));
  } else {
    std::memcpy(raw_, bytes.data(), std::min<size_t>(bytes.size(), 15));
  }
  writeAt<uint64_t>(raw_, layout::kStringLength, bytes.size());
  writeAt<uint64_t>(raw_, layout::kStringCapacity, scripted.capacity);
}

BuiltString::~BuiltString() {
  if (block_) {
    std::memset(block_, kScribble, blockSize_);
    delete[] block_;
  }
  std::memset(raw_, kScribble, sizeof raw_);
}

}  // namespace kqstandin
