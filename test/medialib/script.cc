/*
 * Builds a Script from JSON text and answers questions about it later. loadScriptFromEnvironment
 * finds the text, parseScript hands each top-level key to its reader through the kKeys table, and
 * the readers check types and ranges as they fill in the Script. A failed check throws with the
 * place of the fault in its message, and the loader turns that into an error text and a default
 * script. After loading, nextStatus advances its cursors under a mutex, so calls from several
 * threads can share one script.
 */
#include "script.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "journal_file.h"

namespace kqstandin {

namespace {

using json = nlohmann::json;

// The place comes first in the message, as in "status.X: expected a number", and passes through to
// the caller of loadScriptFromEnvironment.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

// A JSON integer, an integral float or a decimal string, held as sign and
// magnitude so that both ends of the 64-bit ranges survive.
struct Integer {
  bool negative = false;
  uint64_t magnitude = 0;
};

Integer parseDecimal(const std::string& text, const std::string& where) {
  Integer n;
  size_t i = 0;
  if (!text.empty() && text[0] == '-') {
    n.negative = true;
    i = 1;
  }
  // This refuses both an empty text and a lone minus sign, which would otherwise read as zero.
  if (i == text.size())
    fail(where, "\"" + text + "\" is not a decimal number");
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9')
      fail(where, "\"" + text + "\" is not a decimal number");
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // The test runs before the multiplication so that nothing wraps. At magnitude
    // 1844674407370955161 a last digit of 5 still fits and gives the largest 64-bit value, while a
    // 6 is refused.
    if (n.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      fail(where, "\"" + text + "\" does not fit in 64 bits");
    }
    n.magnitude = n.magnitude * 10 + digit;
  }
  return n;
}

Integer readInteger(const json& v, const std::string& where) {
  // This has to come before the next test, because nlohmann's is_number_integer also holds for
  // unsigned values, and reading those as int64_t would spoil any above its maximum.
  if (v.is_number_unsigned())
    return {false, v.get<uint64_t>()};
  if (v.is_number_integer()) {
    int64_t s = v.get<int64_t>();
    // Subtracting from zero in unsigned arithmetic gives the magnitude of the lowest int64_t,
    // 2^63, which plain negation could not hold.
    return {s < 0, s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s)};
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Beyond 2^53 a double no longer names one integer: such values go as strings.
    if (std::floor(d) != d || std::fabs(d) > 9007199254740992.0) {
      fail(where, "not an exact integer (give large values as decimal strings)");
    }
    return {d < 0, static_cast<uint64_t>(std::fabs(d))};
  }
  if (v.is_string())
    return parseDecimal(v.get<std::string>(), where);
  fail(where, "expected a number or a decimal string");
}

// Both bounds are inclusive, and hi must not be negative, because it is compared as unsigned.
int64_t readRange(const json& v, const std::string& where, int64_t lo, int64_t hi) {
  Integer n = readInteger(v, where);
  int64_t value = 0;
  // A "-0" has magnitude 0 and is handled as plain zero.
  if (n.negative && n.magnitude != 0) {
    // Adding 1 before negating avoids overflow at the lowest int64_t. For lo = -2147483648 the
    // limit comes to 2147483648; for lo of 0 or more it is 0, so every negative number is refused.
    uint64_t limit = lo < 0 ? static_cast<uint64_t>(-(lo + 1)) + 1 : 0;
    if (n.magnitude > limit)
      fail(where, "out of range");
    value = n.magnitude == limit && lo == std::numeric_limits<int64_t>::min()
                ? lo
                : -static_cast<int64_t>(n.magnitude);
  } else {
    if (n.magnitude > static_cast<uint64_t>(hi))
      fail(where, "out of range");
    value = static_cast<int64_t>(n.magnitude);
  }
  // This catches non-negative values below a positive lower bound, such as a capacity of 20 where
  // the text needs 40.
  if (value < lo)
    fail(where, "out of range");
  return value;
}

int32_t readInt32(const json& v, const std::string& where) {
  return static_cast<int32_t>(readRange(v, where, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
}

int64_t readInt64(const json& v, const std::string& where) {
  return readRange(v, where, std::numeric_limits<int64_t>::min(),
                   std::numeric_limits<int64_t>::max());
}

// Addresses and handles: any 64-bit pattern, negative ones in two's complement.
uint64_t readBits64(const json& v, const std::string& where) {
  Integer n = readInteger(v, where);
  if (!n.negative)
    return n.magnitude;
  // Negative input may go down to -2^63. An input of -1 becomes 18446744073709551615, the pattern
  // with all bits set.
  if (n.magnitude > (uint64_t{1} << 63))
    fail(where, "out of range");
  return 0 - n.magnitude;
}

bool readBool(const json& v, const std::string& where) {
  if (!v.is_boolean())
    fail(where, "expected true or false");
  return v.get<bool>();
}

std::string readText(const json& v, const std::string& where) {
  if (!v.is_string())
    fail(where, "expected a string");
  return v.get<std::string>();
}

void requireObject(const json& v, const std::string& where) {
  if (!v.is_object())
    fail(where, "expected an object");
}

// Unknown keys are refused so that a misspelt one cannot pass silently;
// keys starting with "_" are left for comments.
void onlyKeys(const json& v, const std::string& where, std::initializer_list<const char*> keys) {
  for (const auto& item : v.items()) {
    if (!item.key().empty() && item.key()[0] == '_')
      continue;
    bool known = false;
    for (const char* key : keys) known = known || item.key() == key;
    if (!known)
      fail(where, "unknown key \"" + item.key() + "\"");
  }
}

Ep readEp(const std::string& name, const std::string& where) {
  Ep ep;
  if (!epFromName(name, &ep))
    fail(where, "\"" + name + "\" is not an entry point");
  return ep;
}

// Accepts one status or an array of them for an entry point; nextStatus later hands them out in
// order.
void readStatus(Script& s, const json& v) {
  requireObject(v, "status");
  for (const auto& item : v.items()) {
    std::string where = "status." + item.key();
    Ep ep = readEp(item.key(), where);
    if (!returnsStatus(ep))
      fail(where, "this entry point returns no status");
    std::vector<int32_t> values;
    if (item.value().is_array()) {
      for (const json& element : item.value()) values.push_back(readInt32(element, where));
      // An empty list is how nextStatus recognises an unscripted entry point, so an empty array
      // here would pass for no setting at all.
      if (values.empty())
        fail(where, "an empty array has no status to stick");
    } else {
      values.push_back(readInt32(item.value(), where));
    }
    s.status[index(ep)] = std::move(values);
  }
}

// A JSON null means that nothing is written to the caller, which differs from a written value of
// 0. In createObject, such an object can then be found only by its kind.
OutValue readOutValue(const json& v, const std::string& where) {
  if (v.is_null())
    return {OutValue::kNothing, 0};
  return {OutValue::kFixed, readBits64(v, where)};
}

void readHandles(Script& s, const json& v) {
  requireObject(v, "handles");
  for (const auto& item : v.items()) {
    std::string where = "handles." + item.key();
    Ep ep = readEp(item.key(), where);
    Kind kind;
    // createObject is where these rules are applied, so a rule for any other kind of entry point
    // would have no effect.
    if (!creationKind(ep, &kind))
      fail(where, "not a creation entry point");
    s.handles[index(ep)] = readOutValue(item.value(), where);
  }
}

// The bytes must already be set, because the default form and the limits follow from their number.
// Without further keys, 3 bytes become inline with capacity 15, and 20 bytes become a block with
// capacity 20.
void readStringForm(ScriptedString& out, const json& v, const std::string& where) {
  std::string form = v.contains("form") ? readText(v["form"], where + ".form")
                                        : (out.bytes.size() <= 15 ? "inline" : "block");
  if (form != "inline" && form != "block")
    fail(where + ".form", "expected inline or block");
  out.block = form == "block";
  uint64_t length = out.bytes.size();
  if (!out.block) {
    if (length > 15)
      fail(where, "an inline string holds at most 15 bytes");
    out.capacity =
        v.contains("capacity") ? readRange(v["capacity"], where + ".capacity", 0, 15) : 15;
    return;
  }
  // A block needs a capacity of at least 16, since the layout reads any smaller one as inline.
  // Three bytes forced into block form therefore get capacity 16.
  int64_t least = static_cast<int64_t>(length < 16 ? 16 : length);
  out.capacity = v.contains("capacity") ? readRange(v["capacity"], where + ".capacity", least,
                                                    std::numeric_limits<int32_t>::max())
                                        : static_cast<uint64_t>(least);
}

ScriptedString readString(const json& v, const std::string& where) {
  ScriptedString out;
  if (v.is_null()) {
    out.null = true;
    return out;
  }
  requireObject(v, where);
  onlyKeys(v, where, {"text", "hex", "form", "capacity"});
  // The two flags are equal when both keys are given or neither is, and both cases are refused.
  if (v.contains("text") == v.contains("hex"))
    fail(where, "give exactly one of text and hex");
  out.bytes = v.contains("text") ? readText(v["text"], where + ".text")
                                 : bytesFromHex(readText(v["hex"], where + ".hex"));
  readStringForm(out, v, where);
  return out;
}

// Each key may be left out, and the field then keeps its default.
void readCapFormat(Script& s, const json& v) {
  requireObject(v, "capFormat");
  onlyKeys(v, "capFormat", {"bits", "samplerate", "channels"});
  if (v.contains("bits"))
    s.capFormat.bits = readInt32(v["bits"], "capFormat.bits");
  if (v.contains("samplerate")) {
    s.capFormat.samplerate = readInt32(v["samplerate"], "capFormat.samplerate");
  }
  if (v.contains("channels"))
    s.capFormat.channels = readInt32(v["channels"], "capFormat.channels");
}

void readReadValues(Script& s, const json& v) {
  requireObject(v, "readValues");
  onlyKeys(v, "readValues", {"first", "second"});
  if (v.contains("first"))
    s.readValues.first = readInt32(v["first"], "readValues.first");
  if (v.contains("second"))
    s.readValues.second = readInt64(v["second"], "readValues.second");
}

// Decides which entry points may have a writeBack rule, and callsAnObject builds on it, so a case
// added here is also allowed under sleepMs.
bool lendsBuffer(Ep ep) {
  switch (ep) {
    case Ep::KQMediaRawSetJpg:
    case Ep::KQMediaRawSetYUV:
    case Ep::KQMediaRawSetRGBA:
    case Ep::KQMediaRawSetPCM:
    case Ep::KQMediaRecorderSetData:
    case Ep::KQMediaAudCapRead:
      return true;
    default:
      return false;
  }
}

// Needs hex bytes, a fill byte or both; the offset is optional and cannot stand alone.
WriteBack readOneWriteBack(Ep ep, const json& v, const std::string& where) {
  requireObject(v, where);
  onlyKeys(v, where, {"offset", "hex", "fill"});
  WriteBack w;
  w.present = true;
  if (v.contains("offset")) {
    w.offset = static_cast<uint64_t>(
        readRange(v["offset"], where + ".offset", 0, std::numeric_limits<int64_t>::max()));
  }
  if (v.contains("hex"))
    w.bytes = bytesFromHex(readText(v["hex"], where + ".hex"));
  if (v.contains("fill")) {
    if (ep != Ep::KQMediaAudCapRead)
      fail(where + ".fill", "only KQMediaAudCapRead fills");
    w.fill = true;
    w.fillByte = static_cast<uint8_t>(readRange(v["fill"], where + ".fill", 0, 255));
  }
  // An empty hex string counts as nothing too, because it decodes to no bytes.
  if (w.bytes.empty() && !w.fill)
    fail(where, "nothing to write: give hex or fill");
  return w;
}

void readWriteBack(Script& s, const json& v) {
  requireObject(v, "writeBack");
  for (const auto& item : v.items()) {
    std::string where = "writeBack." + item.key();
    Ep ep = readEp(item.key(), where);
    if (!lendsBuffer(ep))
      fail(where, "this entry point is lent no buffer");
    s.writeBack[index(ep)] = readOneWriteBack(ep, item.value(), where);
  }
}

// The calls made on a live object between its creation and its release.
bool callsAnObject(Ep ep) {
  switch (ep) {
    case Ep::KQMediaAudCapStart:
    case Ep::KQMediaCombineGetJpg:
    case Ep::KQMediaCombineAddBackImg:
    case Ep::KQMediaCombineProc:
      return true;
    default:
      return lendsBuffer(ep);
  }
}

void readSleepMs(Script& s, const json& v) {
  requireObject(v, "sleepMs");
  for (const auto& item : v.items()) {
    std::string where = "sleepMs." + item.key();
    Ep ep = readEp(item.key(), where);
    if (!callsAnObject(ep))
      fail(where, "only a call on an object between its creation and its release sleeps");
    // The sleep is bounded to one minute, 60000 ms.
    s.sleepMs[index(ep)] = readRange(item.value(), where, 0, 60000);
  }
}

When readWhen(const std::string& text, const std::string& where) {
  if (text == "during")
    return When::kDuring;
  if (text == "after")
    return When::kAfter;
  if (text == "afterRelease")
    return When::kAfterRelease;
  fail(where, "expected during, after or afterRelease");
}

void readRaiserText(Raiser& r, const json& v, const std::string& where) {
  // Counts the keys that choose a text, so that two of them, such as text with textHex, are
  // refused instead of the later one silently winning.
  int given = 0;
  if (v.contains("text")) {
    r.textMode = TextMode::kFixed;
    r.text = readText(v["text"], where + ".text");
    ++given;
  }
  if (v.contains("textHex")) {
    r.textMode = TextMode::kFixed;
    r.text = bytesFromHex(readText(v["textHex"], where + ".textHex"));
    ++given;
  }
  // A textNull of false is type-checked but chooses nothing, so it may stand beside another key.
  if (v.contains("textNull") && readBool(v["textNull"], where + ".textNull")) {
    r.textMode = TextMode::kNull;
    ++given;
  }
  if (v.contains("textMode")) {
    std::string mode = readText(v["textMode"], where + ".textMode");
    if (mode != "clock" && mode != "sequence")
      fail(where + ".textMode", "expected clock");
    if (mode == "clock") {
      r.textMode = TextMode::kClock;
      ++given;
    }
  }
  if (given > 1)
    fail(where, "text, textHex, textNull and textMode exclude each other");
}

// Without the key, events carry the user pointer given at creation. With it, raiseSeries replaces
// that pointer by the scripted bits.
void readRaiserUser(Raiser& r, const json& v, const std::string& where) {
  if (!v.contains("user"))
    return;
  r.forgeUser = true;
  const json& user = v["user"];
  // Null has to be recognised here, both as JSON null and as the text "null", because readBits64
  // would refuse either.
  bool null = user.is_null() || (user.is_string() && user.get<std::string>() == "null");
  r.user = null ? 0 : readBits64(user, where + ".user");
}

// Refuses combinations that the raising code would ignore or never finish. It runs after all
// fields are read, as the rules tie several of them together.
void checkRaiser(const Raiser& r, const std::string& where) {
  Kind kind;
  bool creation = creationKind(r.on, &kind);
  // Whichever lookup succeeds leaves the object's kind in kind, which the callback test below
  // depends on.
  if (!creation && !releaseKind(r.on, &kind)) {
    fail(where + ".on", "not a creation or release entry point");
  }
  if (!hasCallback(kind))
    fail(where + ".on", "this object has no callback to raise through");
  // Release handling skips "after" raisers, so without this check such an event would never come
  // and nobody would be told.
  if (r.when == When::kAfter && !creation)
    fail(where, "\"after\" needs a creation entry point");
  if (r.when == When::kAfterRelease && creation) {
    fail(where, "\"afterRelease\" needs a release entry point");
  }
  // Zero threads means the calling thread raises the events itself, which only raiseDuring does;
  // startRaisers would start nothing.
  if (r.threads == 0 && r.when != When::kDuring)
    fail(where, "threads 0 only for \"during\"");
  // An endless series needs a signal that the object's own release sets. A "during" raiser has no
  // signal at all and would never return to the caller.
  if (r.count == -1 && r.when != When::kAfter)
    fail(where, "count -1 only for \"after\"");
}

Raiser readRaiser(const json& v, const std::string& where) {
  requireObject(v, where);
  onlyKeys(v, where,
           {"on", "when", "threads", "count", "intervalUs", "delayMs", "first", "second", "text",
            "textHex", "textNull", "textMode", "user"});
  if (!v.contains("on") || !v.contains("when"))
    fail(where, "\"on\" and \"when\" are required");
  Raiser r;
  r.on = readEp(readText(v["on"], where + ".on"), where + ".on");
  r.when = readWhen(readText(v["when"], where + ".when"), where + ".when");
  if (v.contains("threads")) {
    r.threads = static_cast<int32_t>(readRange(v["threads"], where + ".threads", 0, 1024));
  }
  if (v.contains("count")) {
    r.count = readRange(v["count"], where + ".count", -1, std::numeric_limits<int64_t>::max());
  }
  // One day in microseconds, 86,400,000,000. The delay is in milliseconds, so its limit is a
  // thousandth of that.
  constexpr int64_t kDay = int64_t{86400} * 1000 * 1000;
  if (v.contains("intervalUs"))
    r.intervalUs = readRange(v["intervalUs"], where, 0, kDay);
  if (v.contains("delayMs"))
    r.delayMs = readRange(v["delayMs"], where, 0, kDay / 1000);
  // When first or second is left out, raiseOne puts the thread's index or the event's sequence
  // number in its place.
  if (v.contains("first"))
    r.first = readInt32(v["first"], where + ".first");
  if (v.contains("second"))
    r.second = readInt32(v["second"], where + ".second");
  readRaiserText(r, v, where);
  readRaiserUser(r, v, where);
  checkRaiser(r, where);
  return r;
}

void readEvents(Script& s, const json& v) {
  if (!v.is_array())
    fail("events", "expected an array");
  for (size_t i = 0; i < v.size(); ++i) {
    // Array order is kept, and it is the order in which raisers for the same entry point are run.
    s.raisers.push_back(readRaiser(v[i], "events[" + std::to_string(i) + "]"));
  }
}

using KeyReader = void (*)(Script&, const json&);

struct KeyEntry {
  const char* name;
  KeyReader read;
};

// One row for each top-level key. The lambdas capture nothing, which is what lets them convert to
// the plain function pointer in KeyEntry; a new key needs only a new row.
const KeyEntry kKeys[] = {
    {"journal", [](Script& s, const json& v) { s.journal = readBool(v, "journal"); }},
    {"readHead", [](Script& s, const json& v) { s.readHead = readBool(v, "readHead"); }},
    {"exitWatch", [](Script& s, const json& v) { s.exitWatch = readBool(v, "exitWatch"); }},
    {"stallLogAfterRelease",
     [](Script& s, const json& v) {
       s.stallLogAfterRelease = readText(v, "stallLogAfterRelease");
     }},
    {"threadIds", [](Script& s, const json& v) { s.threadIds = readBool(v, "threadIds"); }},
    {"status", readStatus},
    {"contextValue",
     [](Script& s, const json& v) { s.contextValue = readOutValue(v, "contextValue"); }},
    {"handles", readHandles},
    {"deviceList", [](Script& s, const json& v) { s.deviceList = readString(v, "deviceList"); }},
    {"picture", [](Script& s, const json& v) { s.picture = readString(v, "picture"); }},
    {"capFormat", readCapFormat},
    {"readValues", readReadValues},
    {"writeBack", readWriteBack},
    {"sleepMs", readSleepMs},
    {"events", readEvents},
};

void readKey(Script& s, const std::string& key, const json& value) {
  for (const KeyEntry& entry : kKeys) {
    if (key == entry.name) {
      entry.read(s, value);
      return;
    }
  }
  // The table is searched first, so a key starting with an underscore is skipped as a comment only
  // when no row bears its name.
  if (!key.empty() && key[0] == '_')
    return;
  fail("script", "unknown key \"" + key + "\"");
}

std::string readFile(const std::string& path) {
  // Binary mode keeps Windows from translating line ends, so the parser gets the bytes as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    fail("KQSTANDIN_SCRIPT", "cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A script file takes precedence over inline JSON, and with neither the defaults apply. A variable
// set to an empty string counts as unset.
std::unique_ptr<Script> parseFromEnvironment() {
  std::string path = environmentValue("KQSTANDIN_SCRIPT");
  if (!path.empty())
    return parseScript(readFile(path));
  std::string inlineText = environmentValue("KQSTANDIN_SCRIPT_JSON");
  if (!inlineText.empty())
    return parseScript(inlineText);
  return std::make_unique<Script>();
}

ScriptedString blockText(const char* text) {
  ScriptedString s;
  s.bytes = text;
  // The capacity of a block is exactly the text's length, with no spare room. The 17 bytes of the
  // default device list give a block with capacity 17.
  s.block = s.bytes.size() > 15;
  s.capacity = s.block ? s.bytes.size() : 15;
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

Script::Script()
    // Longer than 15 bytes, so that by default both answers come in block form.
    : deviceList(blockText("[\"Mic A\",\"Mic B\"]")),
      picture(blockText("data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==")) {}

// Hands out the scripted values one by one and then repeats the last: 5 and 7 give 5, 7, 7 and so
// on. An entry point without values answers 0.
int32_t Script::nextStatus(Ep ep) const {
  const std::vector<int32_t>& values = status[index(ep)];
  if (values.empty())
    return 0;
  if (values.size() == 1)
    return values[0];
  // Only lists of two or more values reach the cursor, so the shorter cases return without taking
  // the lock.
  std::lock_guard<std::mutex> lock(cursorMutex_);
  size_t& cursor = cursor_[index(ep)];
  int32_t value = values[cursor];
  if (cursor + 1 < values.size())
    ++cursor;
  return value;
}

bool Script::raisesOn(Ep ep) const {
  for (const Raiser& r : raisers) {
    if (r.on == ep)
      return true;
  }
  return false;
}

// Spaces may separate pairs but not split one: "ff d8" gives two bytes, while in "f f" the space
// meets a pending high digit and is refused.
std::string bytesFromHex(const std::string& hex) {
  std::string bytes;
  int high = -1;
  for (char c : hex) {
    if (c == ' ' && high < 0)
      continue;
    int digit = hexDigit(c);
    if (digit < 0)
      fail("hex", "\"" + hex + "\" holds a character that is not a hex digit");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0)
    fail("hex", "\"" + hex + "\" has an odd number of digits");
  return bytes;
}

// Throws on malformed JSON, a root that is not an object or any value a reader refuses. nlohmann's
// json sorts its keys, so a reader must not count on the order in the text.
std::unique_ptr<Script> parseScript(const std::string& text) {
  json root = json::parse(text);
  if (!root.is_object())
    fail("script", "expected a JSON object");
  auto script = std::make_unique<Script>();
  for (const auto& item : root.items()) readKey(*script, item.key(), item.value());
  return script;
}

std::unique_ptr<Script> loadScriptFromEnvironment(std::string* error) {
  std::unique_ptr<Script> script;
  try {
    // An exception leaves script null, so a script that fails halfway is dropped whole and
    // replaced by the defaults. On success *error is not touched.
    script = parseFromEnvironment();
  } catch (const std::exception& e) {
    *error = e.what();
  }
  if (!script)
    script = std::make_unique<Script>();
  // The path is set after either outcome, so a script that failed to load does not cost the
  // journal its file.
  script->journalPath = journalPathFromEnvironment();
  return script;
}

}  // namespace kqstandin
