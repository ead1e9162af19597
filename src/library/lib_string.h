// The text object whose layout the addon and the media library share: 32
// bytes, the text inline up to 15 bytes, otherwise in a separate block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct KQLibString {
  static constexpr uint64_t kInlineCapacity = 15;

  union Storage {
    char inlineText[16];
    char* block;
  } storage;
  uint64_t length;
  uint64_t capacity;

  // The empty text: length 0, capacity 15, a zero byte at offset 0.
  KQLibString() noexcept;
  explicit KQLibString(std::string_view bytes);
  // Counts the bytes up to the first zero byte.
  static KQLibString fromText(const char* text);

  KQLibString(const KQLibString& other);
  KQLibString(KQLibString&& other) noexcept;
  KQLibString& operator=(const KQLibString& other);
  KQLibString& operator=(KQLibString&& other) noexcept;
  ~KQLibString() { destroy(); }

  // The form is told by the capacity alone, never by the length.
  bool isBlock() const { return capacity > kInlineCapacity; }
  const char* data() const { return isBlock() ? storage.block : storage.inlineText; }
  std::string_view view() const { return {data(), static_cast<size_t>(length)}; }

  // Frees the block, if any; the object is the empty text afterwards.
  void destroy() noexcept;

  // Replaces the text by `count` bytes still to be written at the address
  // returned: inline up to 15 bytes, otherwise in a new block. The
  // terminating zero after them is already in place.
  char* prepare(size_t count);

 private:
  void assign(std::string_view bytes);
};

static_assert(sizeof(KQLibString) == 32, "library string is 32 bytes");
static_assert(alignof(KQLibString) == 8, "library string is 8-aligned");
static_assert(offsetof(KQLibString, storage) == 0, "text or block address at 0");
static_assert(offsetof(KQLibString, length) == 16, "length at 16");
static_assert(offsetof(KQLibString, capacity) == 24, "capacity at 24");

namespace kqmedia {

// Reads a library string that the media library built and owns; an absent
// one, or a block form without its block, reads as empty.
inline std::string_view readLibString(const KQLibString* s) {
  if (!s || !s->data())
    return std::string_view();
  return s->view();
}

}  // namespace kqmedia
