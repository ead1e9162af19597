/*
 * Decodes a base64 data: URL in two stages: decodeBase64DataUrl checks the header and sizes the
 * output, then decodeBase64 fills it through a lookup table built at compile time. The decoder
 * checks no bounds on its output, so it relies on the caller's sizing.
 */
#include "composition/data_url.h"

#include <cstdint>

namespace kqmedia {

namespace {

constexpr uint8_t kSkip = 0x80;
// Contains the kSkip bit, so one test for that bit catches both marks; letter values stay below
// 64.
constexpr uint8_t kPad = 0xc0;

struct Alphabet {
  uint8_t value[256];
  constexpr Alphabet() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kSkip;
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(letters[i])] = static_cast<uint8_t>(i);
    // The URL-safe letters, which Node.js reads as well.
    value[static_cast<uint8_t>('-')] = 62;
    value[static_cast<uint8_t>('_')] = 63;
    value[static_cast<uint8_t>('=')] = kPad;
  }
};
constexpr Alphabet kAlphabet;

// Only `a` is folded, so `b` must be given in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i])
      return false;
  }
  return true;
}

// Decodes whole groups of four while they hold only letters of the
// alphabet (the common case, a few cycles a byte), then goes letter by
// letter through whatever else there is.
size_t decodeBase64(std::string_view data, char* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  size_t n = data.size();
  size_t i = 0;
  char* o = out;
  for (; i + 4 <= n; i += 4) {
    uint8_t a = kAlphabet.value[in[i]], b = kAlphabet.value[in[i + 1]];
    uint8_t c = kAlphabet.value[in[i + 2]], d = kAlphabet.value[in[i + 3]];
    // Leaves i at the start of this group, so the loop below reads all four characters again.
    if ((a | b | c | d) & kSkip)
      break;
    // "TWFu" gives 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
    uint32_t group = uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d;
    o[0] = static_cast<char>(group >> 16);
    o[1] = static_cast<char>(group >> 8);
    o[2] = static_cast<char>(group);
    o += 3;
  }
  uint32_t bits = 0;
  int count = 0;
  for (; i < n; ++i) {
    uint8_t v = kAlphabet.value[in[i]];
    // Must come before the kSkip test, which '=' would also pass, letting the data run on after
    // it.
    if (v == kPad)
      break;
    if (v & kSkip)
      continue;
    bits = bits << 6 | v;
    count += 6;
    // "TWE=" yields 'M' after two letters and 'a' after the third; the 2 bits left over are
    // dropped.
    if (count >= 8) {
      count -= 8;
      *o++ = static_cast<char>(bits >> count);
    }
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

bool decodeBase64DataUrl(std::string_view text, std::string& out) {
  constexpr std::string_view kScheme = "data:";
  if (text.substr(0, kScheme.size()) != kScheme)
    return false;
  size_t comma = text.find(',');
  if (comma == std::string_view::npos)
    return false;
  // The comma lies past the scheme, which holds none, so the length cannot wrap.
  std::string_view meta = text.substr(kScheme.size(), comma - kScheme.size());
  size_t semicolon = meta.rfind(';');
  if (semicolon == std::string_view::npos ||
      !equalsIgnoringCase(meta.substr(semicolon + 1), "base64"))
    return false;
  std::string_view data = text.substr(comma + 1);
  // Three bytes a group, plus 3 for a partial one: 7 characters reserve 6 bytes and decode to at
  // most 5. `text` must not view `out`, which is resized here before it is read.
  out.resize(data.size() / 4 * 3 + 3);
  out.resize(decodeBase64(data, &out[0]));
  return true;
}

}  // namespace kqmedia
