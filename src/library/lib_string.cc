#include "library/lib_string.h"

#include <cstring>
#include <utility>

KQLibString::KQLibString() noexcept : length(0), capacity(kInlineCapacity) {
  std::memset(storage.inlineText, 0, sizeof storage.inlineText);
}

KQLibString::KQLibString(std::string_view bytes) : KQLibString() { assign(bytes); }

KQLibString KQLibString::fromText(const char* text) {
  return KQLibString(text ? std::string_view(text) : std::string_view());
}

KQLibString::KQLibString(const KQLibString& other) : KQLibString() { assign(other.view()); }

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

void KQLibString::assign(std::string_view bytes) {
  if (bytes.size() <= kInlineCapacity) {
    std::memcpy(storage.inlineText, bytes.data(), bytes.size());
    storage.inlineText[bytes.size()] = '\0';
    capacity = kInlineCapacity;
  } else {
    char* block = new char[bytes.size() + 1];
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = '\0';
    storage.block = block;
    capacity = bytes.size();
  }
  length = bytes.size();
}

void KQLibString::destroy() noexcept {
  if (isBlock()) delete[] storage.block;
  length = 0;
  capacity = kInlineCapacity;
  std::memset(storage.inlineText, 0, sizeof storage.inlineText);
}
