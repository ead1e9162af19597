// Reading the JSON texts that configure the library: one reader per object,
// strict about types and ranges, and refusing keys it does not know, so that a
// misspelt key is reported instead of silently ignored.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace kqref {

using Json = nlohmann::json;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// Parses a JSON object; an empty or all-blank text is the empty object.
// Returns false, with a message, for anything else that is not an object.
bool parseObject(std::string_view text, Json& out, std::string& error);

class ConfigReader {
 public:
  ConfigReader(const Json& object, std::string where)
      : m_object(object), m_where(std::move(where)) {}

  int64_t integer(const char* key, int64_t fallback, int64_t min, int64_t max);
  double number(const char* key, double fallback, double min, double max);
  bool boolean(const char* key, bool fallback);
  std::string text(const char* key, const std::string& fallback, bool required = false);
  // "#rrggbb" or [r, g, b].
  Rgb colour(const char* key, Rgb fallback);
  // The raw value, for nested structures; null when absent.
  const Json* raw(const char* key);
  void fail(const std::string& message);
  // Takes over the message of a nested reader, which names its own place.
  void adopt(const std::string& error) {
    if (m_error.empty())
      m_error = error;
  }

  // True when every key was known and every value valid.
  bool finish();
  const std::string& error() const { return m_error; }

 private:
  const Json* take(const char* key);
  const Json& m_object;
  std::string m_where;
  std::set<std::string> m_known;
  std::string m_error;
};

bool parseColour(const Json& value, Rgb& out);

// An event's text: compact JSON, always valid UTF-8.
inline std::string eventText(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kqref
