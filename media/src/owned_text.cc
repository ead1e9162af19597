#include <cstring>

#include "wire.h"

namespace kqref {

void OwnedText::clear() {
  std::memset(&m_value, 0, sizeof m_value);
  m_value.capacity = 15;
}

void OwnedText::release() {
  if (m_value.capacity > 15)
    delete[] m_value.storage.block;
  clear();
}

char* OwnedText::reserve(size_t size) {
  if (size <= 15) {
    if (m_value.capacity > 15)
      release();
    return m_value.storage.inlineText;
  }
  if (m_value.capacity < size) {
    // Grows by half again, so that a picture of about the same size as the
    // last one reuses the block.
    size_t capacity = size + size / 2;
    char* block = new char[capacity + 1];
    release();
    m_value.storage.block = block;
    m_value.capacity = capacity;
  }
  return m_value.storage.block;
}

void OwnedText::setLength(size_t length) {
  char* data = m_value.capacity > 15 ? m_value.storage.block : m_value.storage.inlineText;
  data[length] = '\0';
  m_value.length = length;
}

void OwnedText::assign(std::string_view bytes) {
  char* data = reserve(bytes.size());
  if (!bytes.empty())
    std::memcpy(data, bytes.data(), bytes.size());
  setLength(bytes.size());
}

}  // namespace kqref
