// The layouts that cross the boundary with the addon: the library string, the
// layer record and the layer list. The addon's header only declares these
// names, so the library gives them its own definitions here, byte for byte as
// the shared layout fixes them; nothing else of the addon is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 32 bytes: the text inline up to 15 bytes, otherwise the address of a block;
// then the length and the capacity. The capacity alone tells the form.
struct KQLibString {
  union {
    char inlineText[16];
    char* block;
  } storage;
  uint64_t length;
  uint64_t capacity;
};

static_assert(sizeof(KQLibString) == 32);
static_assert(offsetof(KQLibString, length) == 16);
static_assert(offsetof(KQLibString, capacity) == 24);

struct KQLayerRecord {
  int32_t x;
  int32_t y;
  int32_t dstWidth;
  int32_t dstHeight;
  KQLibString scaleMode;
  int32_t trackStyle;
  int32_t pad0;
  KQLibString imgName;
  KQLibString imgValue;
  int32_t srcWidth;
  int32_t srcHeight;
  KQLibString yuvSpace;
  const uint8_t* pY;
  const uint8_t* pU;
  const uint8_t* pV;
  int32_t nYStride;
  int32_t nUStride;
  int32_t nVStride;
  int32_t pad1;
};

static_assert(sizeof(KQLayerRecord) == 200);
static_assert(offsetof(KQLayerRecord, scaleMode) == 16);
static_assert(offsetof(KQLayerRecord, trackStyle) == 48);
static_assert(offsetof(KQLayerRecord, imgName) == 56);
static_assert(offsetof(KQLayerRecord, imgValue) == 88);
static_assert(offsetof(KQLayerRecord, srcWidth) == 120);
static_assert(offsetof(KQLayerRecord, yuvSpace) == 128);
static_assert(offsetof(KQLayerRecord, pY) == 160);
static_assert(offsetof(KQLayerRecord, nYStride) == 184);
static_assert(offsetof(KQLayerRecord, nVStride) == 192);

// What `trackStyle` selects: the three planes, or the two texts.
enum KQTrackStyle : int32_t { KQTrackStylePlanes = 0, KQTrackStyleImage = 1 };

struct KQLayerList {
  const KQLayerRecord* first;
  const KQLayerRecord* last;
  const KQLayerRecord* storageEnd;
};

static_assert(sizeof(KQLayerList) == 24);

namespace kqref {

// The bytes of a library string that the addon built; an absent one is empty.
inline std::string_view readText(const KQLibString* s) {
  if (!s)
    return {};
  const char* data = s->capacity > 15 ? s->storage.block : s->storage.inlineText;
  if (!data)
    return {};
  return {data, static_cast<size_t>(s->length)};
}

// A library string that the library builds and owns. Its address stays the
// same for the owner's life; assign() replaces the text in place.
class OwnedText {
 public:
  OwnedText() { clear(); }
  ~OwnedText() { release(); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;

  void assign(std::string_view bytes);
  // Room for `size` bytes to be written through data(), then set().
  char* reserve(size_t size);
  void setLength(size_t length);
  const KQLibString* get() const { return &m_value; }
  std::string_view view() const { return readText(&m_value); }

 private:
  void clear();
  void release();
  KQLibString m_value;
};

}  // namespace kqref
