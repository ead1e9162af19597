/*
 * Checks the memory layout, ownership and growth of layer records and of the list that holds them.
 * Fields are read back as raw bytes at fixed offsets, so moving a member fails a test even when
 * the named accesses still compile. The replaced allocation operators keep one running count of
 * live blocks, and the ownership tests compare it with a value taken at their start. Texts of 16
 * bytes or more need a block of their own, which makes copies, moves and destruction visible in
 * that count.
 */
#include "composition/layer_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Every allocation of this test binary is counted, so a test can tell how
// many blocks a record or a list still holds.
namespace {
std::atomic<long> g_liveBlocks{0};
}  // namespace

void* operator new(std::size_t size) {
  // malloc(0) may return null, which would be mistaken for exhausted memory, so a zero size asks
  // for one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  ++g_liveBlocks;
  return p;
}
// Forwards to the single-object form, so an array block is counted once and its delete must
// forward likewise.
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  // Deleting null is legal and matches no allocation, so it must not lower the count.
  if (!p)
    return;
  --g_liveBlocks;
  std::free(p);
}
void operator delete[](void* p) noexcept {
  ::operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  ::operator delete(p);
}

namespace {

template <typename T>
T fieldAt(const void* base, size_t offset) {
  T value;
  // Copying the bytes avoids reading through a pointer of the wrong type or alignment.
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

std::string textAt(const void* base, size_t offset) {
  return std::string(kqmedia::readLibString(
      reinterpret_cast<const KQLibString*>(static_cast<const char*>(base) + offset)));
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
  // A moved-from text becomes empty; it does not fall back to the default "fit".
  EXPECT_EQ(r.scaleMode.view(), "");
}

// A record whose four texts are all too long for the inline form.
void fillWithBlocks(KQLayerRecord& r, int tag) {
  // Lengths start at 16, one past the inline limit of 15, and differ per field, so a mixed-up text
  // shows.
  r.scaleMode = KQLibString(std::string(16 + tag, 's'));
  r.imgName = KQLibString(std::string(17 + tag, 'n'));
  r.imgValue = KQLibString(std::string(18 + tag, 'v'));
  r.yuvSpace = KQLibString(std::string(19 + tag, 'y'));
}

TEST(LayerRecord, DefaultsNeedNoBlock) {
  long before = g_liveBlocks;
  KQLayerRecord r;
  EXPECT_EQ(g_liveBlocks - before, 0);
}

TEST(LayerRecord, DestructionFreesEveryTextBlock) {
  long before = g_liveBlocks;
  {
    KQLayerRecord r;
    fillWithBlocks(r, 0);
    EXPECT_EQ(g_liveBlocks - before, 4);
    KQLayerRecord copy(r);
    EXPECT_EQ(g_liveBlocks - before, 8);
    KQLayerRecord moved(std::move(copy));
    // The move hands over the four blocks of the copy, so the count stays at 8.
    EXPECT_EQ(g_liveBlocks - before, 8);
    // The moved-from copy holds no blocks, so assigning to it adds four: 8 + 4 = 12.
    copy = r;
    EXPECT_EQ(g_liveBlocks - before, 12);
  }
  EXPECT_EQ(g_liveBlocks, before);
}

TEST(LayerList, DestructionFreesEveryRecordTextAndTheStorage) {
  long before = g_liveBlocks;
  {
    KQLayerList list;
    // Enough to grow the storage several times, moving the records along.
    for (int i = 0; i < 37; ++i) {
      KQLayerRecord r;
      fillWithBlocks(r, i);
      list.append(r);
    }
    fillWithBlocks(list.appendDefault(), 99);
    EXPECT_EQ(list.size(), 38u);
    // Each of the 38 records owns four text blocks and the list owns one storage block: 152 + 1 =
    // 153.
    EXPECT_EQ(g_liveBlocks - before, 38 * 4 + 1);
    // Record 20 was filled with tag 20, so its name has 17 + 20 = 37 bytes.
    EXPECT_EQ(list.first[20].imgName.view(), std::string(37, 'n'));
  }
  EXPECT_EQ(g_liveBlocks, before);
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
  // The addresses are plain integers, so the difference is in bytes: 37 records of 200 bytes make
  // 7400.
  EXPECT_EQ((last - first) / 200, 37u);
  EXPECT_GE(end, last);
  for (int i = 0; i < 37; ++i) {
    const void* record = reinterpret_cast<const void*>(first + 200 * i);
    EXPECT_EQ(fieldAt<int32_t>(record, 0), i);
    EXPECT_EQ(textAt(record, 56), std::string(20 + i, 'n'));
  }
}

}  // namespace
