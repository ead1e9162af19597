// The 200-byte layer record and the three-address layer list through which
// layers cross into the media library. Both are wire formats: the library
// reads them at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/lib_string.h"

struct KQLayerRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
  KQLibString scaleMode{"fit"};
  int32_t trackStyle = 0;
  KQLibString imgName;
  KQLibString imgValue;
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  KQLibString yuvSpace{"BT709"};
  const uint8_t* pY = nullptr;
  const uint8_t* pU = nullptr;
  const uint8_t* pV = nullptr;
  int32_t nYStride = 0;
  int32_t nUStride = 0;
  int32_t nVStride = 0;

  KQLayerRecord() = default;
  KQLayerRecord(const KQLayerRecord&) = default;
  KQLayerRecord(KQLayerRecord&&) noexcept = default;
  KQLayerRecord& operator=(const KQLayerRecord&) = default;
  KQLayerRecord& operator=(KQLayerRecord&&) noexcept = default;
  // The texts go in the reverse of their declaration order.
  ~KQLayerRecord() {
    yuvSpace.destroy();
    imgValue.destroy();
    imgName.destroy();
    scaleMode.destroy();
  }
};

// What `trackStyle` selects: a picture given as the three planes pY, pU and
// pV, or one given by the two texts imgName and imgValue. Any other value is
// a layer whose source-specific fields keep their defaults.
enum KQTrackStyle : int32_t { KQTrackStylePlanes = 0, KQTrackStyleImage = 1 };

static_assert(sizeof(KQLayerRecord) == 200, "layer record is 200 bytes");
static_assert(alignof(KQLayerRecord) == 8, "layer record is 8-aligned");
static_assert(offsetof(KQLayerRecord, x) == 0);
static_assert(offsetof(KQLayerRecord, y) == 4);
static_assert(offsetof(KQLayerRecord, dstWidth) == 8);
static_assert(offsetof(KQLayerRecord, dstHeight) == 12);
static_assert(offsetof(KQLayerRecord, scaleMode) == 16);
static_assert(offsetof(KQLayerRecord, trackStyle) == 48);
static_assert(offsetof(KQLayerRecord, imgName) == 56);
static_assert(offsetof(KQLayerRecord, imgValue) == 88);
static_assert(offsetof(KQLayerRecord, srcWidth) == 120);
static_assert(offsetof(KQLayerRecord, srcHeight) == 124);
static_assert(offsetof(KQLayerRecord, yuvSpace) == 128);
static_assert(offsetof(KQLayerRecord, pY) == 160);
static_assert(offsetof(KQLayerRecord, pU) == 168);
static_assert(offsetof(KQLayerRecord, pV) == 176);
static_assert(offsetof(KQLayerRecord, nYStride) == 184);
static_assert(offsetof(KQLayerRecord, nUStride) == 188);
static_assert(offsetof(KQLayerRecord, nVStride) == 192);

// A contiguous array of records described by its first, end and storage-end
// addresses; the empty list holds three null addresses.
struct KQLayerList {
  KQLayerRecord* first = nullptr;
  KQLayerRecord* last = nullptr;
  KQLayerRecord* storageEnd = nullptr;

  KQLayerList() = default;
  KQLayerList(const KQLayerList&) = delete;
  KQLayerList& operator=(const KQLayerList&) = delete;
  ~KQLayerList();

  size_t size() const { return static_cast<size_t>(last - first); }
  // Copies the record in; a full storage is replaced by a larger one into
  // which the records are moved.
  void append(const KQLayerRecord& record);
  // Appends a default-constructed record, to be filled in place.
  KQLayerRecord& appendDefault();
  void reserve(size_t count);
};

static_assert(sizeof(KQLayerList) == 24, "layer list is 24 bytes");
static_assert(alignof(KQLayerList) == 8, "layer list is 8-aligned");
static_assert(offsetof(KQLayerList, first) == 0);
static_assert(offsetof(KQLayerList, last) == 8);
static_assert(offsetof(KQLayerList, storageEnd) == 16);
