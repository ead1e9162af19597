// A library string that the stand-in hands out and owns, laid out byte by
// byte at the shared offsets.
#pragma once

#include <cstdint>
#include <string>

#include "library/lib_string.h"
#include "script.h"

namespace kqstandin {

class BuiltString {
 public:
  explicit BuiltString(const ScriptedString& scripted);
  ~BuiltString();
  BuiltString(const BuiltString&) = delete;
  BuiltString& operator=(const BuiltString&) = delete;

  const KQLibString* get() const { return reinterpret_cast<const KQLibString*>(raw_); }

 private:
  alignas(8) unsigned char raw_[32] = {};
  char* block_ = nullptr;
  size_t blockSize_ = 0;
};

}  // namespace kqstandin
