/*
 * Turns a JSON text into typed, range-checked settings. parseObject yields the object, and a
 * ConfigReader then serves it key by key: each getter goes through take, which records the key as
 * known, and answers with the fallback when the value is missing or refused. Errors do not stop
 * the reading; the first is kept and finish() reports it. finish() has to come after the last
 * getter, since keys not asked for by then count as unknown. The reader only refers to the object,
 * which must outlive it.
 */
#include "config.h"

#include <cmath>
#include <cstdio>

namespace kqref {

bool parseObject(std::string_view text, Json& out, std::string& error) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    out = Json::object();
    return true;
  }
  // With exceptions turned off, a syntax error comes back as a discarded value.
  out = Json::parse(text.begin(), text.end(), nullptr, false);
  if (out.is_discarded()) {
    error = "the text is not valid JSON";
    return false;
  }
  if (!out.is_object()) {
    error = "the text is not a JSON object";
    return false;
  }
  return true;
}

void ConfigReader::fail(const std::string& message) {
  if (m_error.empty())
    m_error = m_where + ": " + message;
}

// A null value counts as absent, but the key is known either way.
const Json* ConfigReader::take(const char* key) {
  m_known.insert(key);
  auto it = m_object.find(key);
  if (it == m_object.end() || it->is_null())
    return nullptr;
  return &*it;
}

const Json* ConfigReader::raw(const char* key) {
  return take(key);
}

int64_t ConfigReader::integer(const char* key, int64_t fallback, int64_t min, int64_t max) {
  const Json* v = take(key);
  if (!v)
    return fallback;
  // Whole floats pass too: 30.0 is read as 30, while 30.5 is refused.
  if (!v->is_number_integer() &&
      !(v->is_number_float() && std::floor(v->get<double>()) == v->get<double>())) {
    fail(std::string(key) + " must be an integer");
    return fallback;
  }
  // The range is checked before the cast, because converting a double that does not fit an int64_t
  // is undefined.
  double d = v->get<double>();
  if (d < static_cast<double>(min) || d > static_cast<double>(max)) {
    fail(std::string(key) + " must lie between " + std::to_string(min) + " and " +
         std::to_string(max));
    return fallback;
  }
  return v->is_number_integer() ? v->get<int64_t>() : static_cast<int64_t>(d);
}

double ConfigReader::number(const char* key, double fallback, double min, double max) {
  const Json* v = take(key);
  if (!v)
    return fallback;
  if (!v->is_number()) {
    fail(std::string(key) + " must be a number");
    return fallback;
  }
  double d = v->get<double>();
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(d >= min && d <= max)) {
    fail(std::string(key) + " is out of range");
    return fallback;
  }
  return d;
}

bool ConfigReader::boolean(const char* key, bool fallback) {
  const Json* v = take(key);
  if (!v)
    return fallback;
  if (!v->is_boolean()) {
    fail(std::string(key) + " must be true or false");
    return fallback;
  }
  return v->get<bool>();
}

std::string ConfigReader::text(const char* key, const std::string& fallback, bool required) {
  const Json* v = take(key);
  if (!v) {
    if (required)
      fail(std::string(key) + " is required");
    return fallback;
  }
  if (!v->is_string()) {
    fail(std::string(key) + " must be a text");
    return fallback;
  }
  std::string s = v->get<std::string>();
  if (required && s.empty())
    fail(std::string(key) + " must not be empty");
  return s;
}

bool parseColour(const Json& value, Rgb& out) {
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    unsigned r, g, b;
    char tail;
    // The %c must find nothing: "#ff8000" gives three matches, 255, 128 and 0, while in "#12345g"
    // the last pair stops at 5, the g becomes a fourth match and the text is refused.
    if (s.size() == 7 && std::sscanf(s.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &tail) == 3) {
      out = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
      return true;
    }
    return false;
  }
  if (value.is_array() && value.size() == 3) {
    // Collected first, so that out changes only when all three numbers are valid.
    int c[3];
    for (int i = 0; i < 3; i++) {
      if (!value[i].is_number_integer())
        return false;
      int64_t n = value[i].get<int64_t>();
      if (n < 0 || n > 255)
        return false;
      c[i] = static_cast<int>(n);
    }
    out = {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
    return true;
  }
  return false;
}

Rgb ConfigReader::colour(const char* key, Rgb fallback) {
  const Json* v = take(key);
  if (!v)
    return fallback;
  Rgb c;
  if (!parseColour(*v, c)) {
    fail(std::string(key) + " must be \"#rrggbb\" or [r, g, b]");
    return fallback;
  }
  return c;
}

bool ConfigReader::finish() {
  // Since fail keeps the first message, an unknown key is named only if no value was refused
  // before.
  for (auto it = m_object.begin(); it != m_object.end(); ++it) {
    if (!m_known.count(it.key()))
      fail("unknown key \"" + it.key() + "\"");
  }
  return m_error.empty();
}

}  // namespace kqref
