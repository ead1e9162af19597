/*
 * Builds, copies, moves and frees the shared text object under one rule: a capacity above 15 means
 * an owned heap block, anything else means inline text. The other constructors start from the
 * empty text, because assignment begins with destroy(), which reads the capacity.
 */
#include "library/lib_string.h"

#include <cstring>
#include <utility>

KQLibString::KQLibString() noexcept : length(0), capacity(kInlineCapacity) {
  std::memset(storage.inlineText, 0, sizeof storage.inlineText);
}

KQLibString::KQLibString(std::string_view bytes) : KQLibString() {
  assign(bytes);
}

KQLibString KQLibString::fromText(const char* text) {
  return KQLibString(text ? std::string_view(text) : std::string_view());
}

KQLibString::KQLibString(const KQLibString& other) : KQLibString() {
  assign(other.view());
}

KQLibString::KQLibString(KQLibString&& other) noexcept : KQLibString() {
  *this = std::move(other);
}

KQLibString& KQLibString::operator=(const KQLibString& other) {
  if (this != &other) {
    destroy();
    assign(other.view());
  }
  return *this;
}

KQLibString& KQLibString::operator=(KQLibString&& other) noexcept {
  if (this != &other) {
    destroy();
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    // The block now belongs to this object; the source goes back to empty.
    other.length = 0;
    other.capacity = kInlineCapacity;
    std::memset(other.storage.inlineText, 0, sizeof other.storage.inlineText);
  }
  return *this;
}

// The bytes must not lie in this object's own text, which prepare() frees or clears before the
// copy.
void KQLibString::assign(std::string_view bytes) {
  char* text = prepare(bytes.size());
  if (!bytes.empty())
    std::memcpy(text, bytes.data(), bytes.size());
}

char* KQLibString::prepare(size_t count) {
  destroy();
  char* text = storage.inlineText;
  // A count of 15 stays inline with its zero at offset 15; 16 allocates 17 bytes and records
  // capacity 16. Should new throw, the object is still the empty text.
  if (count > kInlineCapacity) {
    text = new char[count + 1];
    storage.block = text;
    capacity = count;
  }
  text[count] = '\0';
  length = count;
  return text;
}

void KQLibString::destroy() noexcept {
  if (isBlock())
    delete[] storage.block;
  length = 0;
  capacity = kInlineCapacity;
  std::memset(storage.inlineText, 0, sizeof storage.inlineText);
}
