#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "composition/layer_record.h"

namespace {

template <typename T>
T fieldAt(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

std::string textAt(const void* base, size_t offset) {
  return std::string(readLibString(reinterpret_cast<const KQLibString*>(
      static_cast<const char*>(base) + offset)));
}

TEST(LayerRecord, DefaultsSitAtTheirOffsets) {
  KQLayerRecord r;
  for (size_t offset : {0, 4, 8, 12, 48, 120, 124, 184, 188, 192}) {
    EXPECT_EQ(fieldAt<int32_t>(&r, offset), 0) << offset;
  }
  EXPECT_EQ(textAt(&r, 16), "fit");
  EXPECT_EQ(textAt(&r, 56), "");
  EXPECT_EQ(textAt(&r, 88), "");
  EXPECT_EQ(textAt(&r, 128), "BT709");
  for (size_t offset : {160, 168, 176}) EXPECT_EQ(fieldAt<uint64_t>(&r, offset), 0u);
  // Short defaults live inline and need no block.
  EXPECT_FALSE(r.scaleMode.isBlock());
  EXPECT_FALSE(r.yuvSpace.isBlock());
}

TEST(LayerRecord, CopySharesPlanesAndDuplicatesTexts) {
  uint8_t plane[4] = {1, 2, 3, 4};
  KQLayerRecord r;
  r.x = -7;
  r.pY = plane;
  r.imgValue = KQLibString(std::string(64, 'v'));
  KQLayerRecord copy(r);
  EXPECT_EQ(copy.x, -7);
  EXPECT_EQ(copy.pY, plane);
  EXPECT_EQ(copy.imgValue.view(), r.imgValue.view());
  EXPECT_NE(copy.imgValue.data(), r.imgValue.data());

  KQLayerRecord moved(std::move(r));
  EXPECT_EQ(moved.imgValue.view(), std::string(64, 'v'));
  EXPECT_EQ(r.imgValue.view(), "");
  EXPECT_EQ(r.scaleMode.view(), "");
}

TEST(LayerList, EmptyListHoldsThreeNullAddresses) {
  KQLayerList list;
  EXPECT_EQ(fieldAt<uint64_t>(&list, 0), 0u);
  EXPECT_EQ(fieldAt<uint64_t>(&list, 8), 0u);
  EXPECT_EQ(fieldAt<uint64_t>(&list, 16), 0u);
}

TEST(LayerList, RecordsLieContiguouslyInAppendOrderAcrossGrowth) {
  KQLayerList list;
  for (int i = 0; i < 37; ++i) {
    KQLayerRecord r;
    r.x = i;
    r.imgName = KQLibString(std::string(20 + i, 'n'));
    list.append(r);
  }
  auto first = fieldAt<uintptr_t>(&list, 0);
  auto last = fieldAt<uintptr_t>(&list, 8);
  auto end = fieldAt<uintptr_t>(&list, 16);
  EXPECT_EQ((last - first) / 200, 37u);
  EXPECT_GE(end, last);
  for (int i = 0; i < 37; ++i) {
    const void* record = reinterpret_cast<const void*>(first + 200 * i);
    EXPECT_EQ(fieldAt<int32_t>(record, 0), i);
    EXPECT_EQ(textAt(record, 56), std::string(20 + i, 'n'));
  }
}

}  // namespace
