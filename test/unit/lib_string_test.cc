/*
 * Checks the 32-byte library string in its two forms: text held inline up to 15 bytes, or in a
 * separate block beyond that. The length sits at offset 16 and the capacity at offset 24, while
 * the first 16 bytes hold either the text or the block's address. Tests read these raw positions
 * as well as the accessors, so layout and behaviour are checked together. Some tests forge a state
 * by hand and must restore the inline form before the string is destroyed.
 */
#include "library/lib_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint64_t fieldAt(const KQLibString& s, size_t offset) {
  uint64_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(&s) + offset, sizeof value);
  return value;
}

const char* rawBytes(const KQLibString& s) {
  return reinterpret_cast<const char*>(&s);
}

TEST(LibString, FifteenBytesFitInline) {
  KQLibString s(std::string(15, 'a'));
  EXPECT_EQ(fieldAt(s, 16), 15u);
  EXPECT_EQ(fieldAt(s, 24), 15u);
  EXPECT_EQ(std::string(rawBytes(s), 15), std::string(15, 'a'));
  EXPECT_EQ(rawBytes(s)[15], '\0');
}

TEST(LibString, SixteenBytesTakeTheBlockForm) {
  std::string text(16, 'b');
  KQLibString s(text);
  // Only a capacity above 15 is required here, since that alone marks the block form.
  EXPECT_GT(fieldAt(s, 24), 15u);
  EXPECT_EQ(fieldAt(s, 16), 16u);
  const char* block = reinterpret_cast<const char*>(fieldAt(s, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, 16), text);
  EXPECT_EQ(block[16], '\0');
  EXPECT_EQ(s.view(), text);
}

TEST(LibString, FormIsToldByCapacityNotLength) {
  // A library-built string: capacity 31 with a three-byte text in its block.
  char block[32] = "xyz";
  KQLibString s;
  char* address = block;
  // In block form the first eight bytes of the storage are the address of the text.
  std::memcpy(&s.storage, &address, sizeof address);
  s.length = 3;
  s.capacity = 31;
  EXPECT_EQ(kqmedia::readLibString(&s), "xyz");
  // The object does not own that block; forget it before destruction.
  s.capacity = 15;
  s.length = 0;
  std::memset(&s.storage, 0, sizeof s.storage);
}

TEST(LibString, BlockFormWithoutItsBlockReadsEmpty) {
  KQLibString s;
  s.storage.block = nullptr;
  s.length = 3;
  s.capacity = 31;
  EXPECT_EQ(kqmedia::readLibString(&s), "");
  // Back to the inline form, so destruction does not treat the storage as a block address.
  s.capacity = 15;
  s.length = 0;
}

TEST(LibString, PreparedSpaceTakesTheFormOfItsCount) {
  KQLibString s(std::string(40, 'z'));
  char* inlineText = s.prepare(15);
  // The 40-byte text was in a block; a count of 15 returns to the inline form, whose text starts
  // at the object's own address.
  EXPECT_EQ(inlineText, rawBytes(s));
  EXPECT_EQ(fieldAt(s, 16), 15u);
  EXPECT_EQ(fieldAt(s, 24), 15u);
  EXPECT_EQ(inlineText[15], '\0');
  std::memset(inlineText, 'i', 15);
  EXPECT_EQ(s.view(), std::string(15, 'i'));

  char* block = s.prepare(16);
  EXPECT_EQ(reinterpret_cast<uint64_t>(block), fieldAt(s, 0));
  EXPECT_EQ(fieldAt(s, 16), 16u);
  EXPECT_EQ(fieldAt(s, 24), 16u);
  EXPECT_EQ(block[16], '\0');

  // Even a count of zero gives capacity 15, with the terminator in the first byte.
  s.prepare(0);
  EXPECT_EQ(fieldAt(s, 24), 15u);
  EXPECT_EQ(rawBytes(s)[0], '\0');
}

TEST(LibString, EmptyReadsEmptyWhateverTheInlineBytesHold) {
  KQLibString s;
  EXPECT_EQ(fieldAt(s, 16), 0u);
  EXPECT_EQ(fieldAt(s, 24), 15u);
  EXPECT_EQ(rawBytes(s)[0], '\0');
  // Byte 0 keeps its terminator; the other 15 are filled to show that the length decides what is
  // read.
  std::memset(s.storage.inlineText + 1, 'q', 15);
  EXPECT_EQ(s.view(), "");
  EXPECT_EQ(kqmedia::readLibString(nullptr), "");
}

TEST(LibString, ZeroByteInsideKeptFromBytesButEndsATerminatedText) {
  // The explicit count of 5 keeps the bytes after the zero, which a plain literal would lose.
  std::string bytes("ab\0cd", 5);
  KQLibString fromBytes(bytes);
  EXPECT_EQ(fromBytes.view(), bytes);
  KQLibString fromText = KQLibString::fromText(bytes.c_str());
  EXPECT_EQ(fromText.view(), "ab");
}

TEST(LibString, CopiesAreIndependentAndMovesEmptyTheSource) {
  KQLibString original(std::string(40, 'c'));
  KQLibString copy(original);
  EXPECT_NE(copy.data(), original.data());
  EXPECT_EQ(copy.view(), original.view());
  const char* block = original.data();
  KQLibString moved(std::move(original));
  EXPECT_EQ(moved.data(), block);
  EXPECT_EQ(original.view(), "");
  EXPECT_EQ(original.capacity, 15u);
  // The destructor still runs at the end of the scope, so destroy must leave an empty inline
  // string that holds no block to free again.
  moved.destroy();
  EXPECT_EQ(moved.view(), "");
  EXPECT_FALSE(moved.isBlock());
}

}  // namespace
