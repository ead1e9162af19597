// Checks of the stand-in itself: its layout readers against hand-laid bytes,
// its script reader, its journal file, and the built images end to end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "built_string.h"
#include "journal_file.h"
#include "raw_layout.h"
#include "script.h"

namespace kqstandin {
namespace {

using nlohmann::json;

// Copies sizeof(T) bytes to base + offset with memcpy, so the offset needs no particular
// alignment. T alone decides the width: put<int32_t> writes 4 bytes, while a uint64_t or uintptr_t
// argument writes 8. Nothing checks the offset against the buffer.
template <typename T>
void put(unsigned char* base, size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof value);
}

// A 32-byte library string image laid out by hand.
struct StringImage {
  // Starts zeroed, so an inline text shorter than the 16 bytes before the length field is followed
  // by a zero without copying one. Aligned to 8 because the image holds a pointer and two 64-bit
  // fields.
  alignas(8) unsigned char raw[32] = {};
  StringImage(const char* inlineBytes, uint64_t length, uint64_t capacity) {
    std::memcpy(raw, inlineBytes, std::strlen(inlineBytes));
    put(raw, 16, length);
    put(raw, 24, capacity);
  }
  // The unnamed bool only picks this overload, where the first 8 bytes hold a pointer instead of
  // characters. The block is not copied, so it must outlive the image; the test passes static
  // arrays or null.
  StringImage(const char* block, uint64_t length, uint64_t capacity, bool) {
    put(raw, 0, reinterpret_cast<uintptr_t>(block));
    put(raw, 16, length);
    put(raw, 24, capacity);
  }
};

TEST(LibStringReader, ReadsFormFromCapacityAndFlagsUnsoundStrings) {
  static const char kBlock[] = "abcdefghijklmnopqrstuvwxyz0123";
  static const char kUnterminated[] = "abcX";
  struct Case {
    const char* name;
    StringImage image;
    const char* form;
    const char* text;
    bool terminated;
    bool error;
  };
  // Capacity alone selects the form: 3 and 15 give inline, 16 and up give block, even for a length
  // of 3 with capacity 31. The terminated flag looks at the byte just past the length: in "abcX"
  // with length 3 that byte is X, so the flag is false, yet this is no error. Only a length beyond
  // the capacity or a null block is one.
  const Case cases[] = {
      {"inline", StringImage("abc", 3, 15), "inline", "abc", true, false},
      {"inline without zero", StringImage("abcX", 3, 15), "inline", "abc", false, false},
      {"small capacity is inline", StringImage("ab", 2, 3), "inline", "ab", true, false},
      {"block", StringImage(kBlock, 30, 30, true), "block", kBlock, true, false},
      {"capacity 31 length 3", StringImage(kBlock, 3, 31, true), "block", "abc", false, false},
      {"block without zero", StringImage(kUnterminated, 3, 16, true), "block", "abc", false, false},
      {"inline too long", StringImage("0123456789abcdef", 16, 15), "inline", "0123456789abcdef",
       false, true},
      {"null block", StringImage(nullptr, 3, 20, true), "block", "", false, true},
      {"length over capacity", StringImage(kBlock, 25, 20, true), "block", "abcdefghijklmnopqrst",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = libStringJson(c.image.raw);
    EXPECT_EQ(j["form"], c.form);
    // On an error the reader still returns what the storage can hold: length 25 with capacity 20
    // yields the first 20 letters, and a null block yields an empty text.
    EXPECT_EQ(j["text"], c.text);
    EXPECT_EQ(j["terminated"], c.terminated);
    EXPECT_EQ(j.contains("error"), c.error);
    // The raw inline bytes are reported just for the inline form, where the first 16 bytes are
    // characters and not a pointer.
    EXPECT_EQ(j.contains("inlineHex"), std::string(c.form) == "inline");
  }
  EXPECT_TRUE(libStringJson(nullptr).is_null());
}

TEST(LayerRecordReader, ReadsEveryFieldAtItsOffset) {
  alignas(8) unsigned char record[200] = {};
  static const unsigned char plane[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The order matters: the loop below gives entry i the value 100 + i, so nYStride at index 6
  // becomes 106. nVStride must stay last, because its value is replaced later and the check loop
  // leaves out the last entry.
  const std::pair<const char*, size_t> ints[] = {
      {"x", 0},          {"y", 4},           {"dstWidth", 8},
      {"dstHeight", 12}, {"trackStyle", 48}, {"srcWidth", 120},
      {"nYStride", 184}, {"nUStride", 188},  {"nVStride", 192}};
  // The explicit int32_t is needed because 100 + i is a size_t; deduced, it would write 8 bytes
  // and spill into the next field.
  for (size_t i = 0; i < std::size(ints); ++i) put<int32_t>(record, ints[i].second, 100 + i);
  put<int32_t>(record, 124, 2);  // srcHeight
  const std::pair<const char*, size_t> texts[] = {
      {"scaleMode", 16}, {"imgName", 56}, {"imgValue", 88}, {"yuvSpace", 128}};
  // Each text is a 32-byte string image inside the record, filled with the first four letters of
  // its own field name. For scaleMode at 16 the length lands at 32 and the capacity at 40;
  // capacity 15 makes it inline.
  for (const auto& t : texts) {
    std::memcpy(record + t.second, t.first, 4);
    put<uint64_t>(record, t.second + 16, 4);
    put<uint64_t>(record, t.second + 24, 15);
  }
  // Y and V point at the two halves of the plane array. The pointer slot between them, at 168,
  // stays zero so that the checks below also cover a null U plane.
  put(record, 160, reinterpret_cast<uintptr_t>(plane));
  put(record, 176, reinterpret_cast<uintptr_t>(plane + 8));
  put<int32_t>(record, 192, 1);  // nVStride: 1 * ceil(srcHeight 2 / 2) = 1 byte

  Json j = layerRecordJson(record);
  for (size_t i = 0; i < std::size(ints) - 1; ++i) EXPECT_EQ(j[ints[i].first], 100 + i);
  EXPECT_EQ(j["srcHeight"], 2);
  for (const auto& t : texts) EXPECT_EQ(j[t.first]["text"], std::string(t.first, 4));
  // Addresses are compared as decimal strings, which keep all 64 bits where a JSON number read as
  // a double would not. A null pointer reads as "0".
  EXPECT_EQ(j["pY"], std::to_string(reinterpret_cast<uintptr_t>(plane)));
  EXPECT_EQ(j["pU"], "0");
  EXPECT_EQ(j["address"], std::to_string(reinterpret_cast<uintptr_t>(record)));

  Json planes = layerPlanesJson(record);
  EXPECT_EQ(planes["pY"], "0102030405060708");  // 106 * 2 bytes, shown up to 8
  // A null plane has no entry at all, rather than an empty one.
  EXPECT_FALSE(planes.contains("pU"));
  EXPECT_EQ(planes["pV"], "09");
}

TEST(LayerListReader, CountsWholeRecordsAndRefusesBrokenLists) {
  // Room for exactly three 200-byte records, which is why at(600) serves below as the end of
  // storage.
  alignas(8) static unsigned char records[600] = {};
  put<int32_t>(records, 200, 7);  // x of the second record
  auto at = [](size_t offset) { return reinterpret_cast<uintptr_t>(records) + offset; };
  struct Case {
    const char* name;
    uint64_t first, last, storageEnd;
    uint64_t count;
    bool error;
  };
  // The count is the number of whole records between first and last: 400 bytes make 2, and 300
  // bytes make 1 with 100 left over, which is an error. A last before first counts as 0. A storage
  // end before last still counts 2 but is flagged.
  const Case cases[] = {
      {"empty", 0, 0, 0, 0, false},
      {"two of three", at(0), at(400), at(600), 2, false},
      {"partial record", at(0), at(300), at(600), 1, true},
      {"last before first", at(200), at(0), at(600), 0, true},
      {"storage end before last", at(0), at(400), at(200), 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alignas(8) unsigned char list[24];
    put(list, 0, c.first);
    put(list, 8, c.last);
    put(list, 16, c.storageEnd);
    Json out;
    Json j = layerListJson(list, &out);
    EXPECT_EQ(j["count"], c.count);
    EXPECT_EQ(j.contains("error"), c.error);
    // A faulty list yields no records even when its count is above zero, so a caller cannot
    // mistake a partial read for the list.
    EXPECT_EQ(out.size(), c.error ? 0 : c.count);
  }
  alignas(8) unsigned char list[24];
  put(list, 0, at(0));
  put(list, 8, at(400));
  put(list, 16, at(400));
  Json out;
  layerListJson(list, &out);
  EXPECT_EQ(out[1]["x"], 7);
  // The second record's own address, 200 bytes past the first, shows that records are read in
  // place with a stride of 200.
  EXPECT_EQ(out[1]["address"], std::to_string(at(200)));
}

TEST(BuiltString, LaysOutInlineAndBlockFormsAtTheSharedOffsets) {
  struct Case {
    std::string bytes;
    bool block;
    uint64_t capacity;
  };
  // The second case asks for block form with a text that would fit inline, so the form must follow
  // the script and not the length. The third has 19 characters and capacity 19, leaving no slack
  // beyond the terminator.
  const Case cases[] = {{"abc", false, 15}, {"abc", true, 31}, {"0123456789abcdefXYZ", true, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ScriptedString s;
    s.bytes = c.bytes;
    s.block = c.block;
    s.capacity = c.capacity;
    BuiltString built(s);
    const auto* raw = reinterpret_cast<const unsigned char*>(built.get());
    // The fields are read straight from the raw bytes, not through libStringJson, so a mistake
    // shared by builder and reader could not hide here.
    uint64_t length, capacity;
    std::memcpy(&length, raw + 16, 8);
    std::memcpy(&capacity, raw + 24, 8);
    EXPECT_EQ(length, c.bytes.size());
    EXPECT_EQ(capacity, c.capacity);
    const char* text = reinterpret_cast<const char*>(raw);
    // In block form the first 8 bytes are the address of the text; inline, the text starts at the
    // image itself.
    if (c.block)
      std::memcpy(&text, raw, sizeof text);
    EXPECT_EQ(std::string(text, length), c.bytes);
    // The terminator lies outside the length, so it is checked separately.
    EXPECT_EQ(text[length], '\0');
  }
}

TEST(ScriptReader, StatusSequenceIsConsumedAndItsLastElementSticks) {
  auto s = parseScript(R"({"status": {"KQMediaRawSetJpg": [1, -2, 3], "KQMediaRawInit": -7}})");
  std::vector<int32_t> seen;
  // Five reads of a three-element sequence give 1, -2, 3 and then 3 twice more, as the cursor
  // stops on the last element.
  for (int i = 0; i < 5; ++i) seen.push_back(s->nextStatus(Ep::KQMediaRawSetJpg));
  EXPECT_EQ(seen, (std::vector<int32_t>{1, -2, 3, 3, 3}));
  EXPECT_EQ(s->nextStatus(Ep::KQMediaRawInit), -7);
  // A single number behaves like a sequence of one, and an entry point the script does not
  // mention, as in the next check, answers 0.
  EXPECT_EQ(s->nextStatus(Ep::KQMediaRawInit), -7);
  EXPECT_EQ(s->nextStatus(Ep::KQMediaRecorderInit), 0);
}

TEST(ScriptReader, KeepsExactSixtyFourBitValuesGivenAsStrings) {
  // The values lie where a double loses precision: 9007199254740993 is 2^53 + 1 and would round to
  // ...992. The string "-1" becomes the unsigned value with all 64 bits set.
  auto s = parseScript(R"({"contextValue": "18446744073709551615",
    "handles": {"KQMediaRawInit": "-1", "KQMediaCombineInit": null, "KQMediaRecorderInit": 9007199254740993},
    "readValues": {"second": "-9223372036854775808"},
    "events": [{"on": "KQMediaRawInit", "when": "during", "user": "18446744073709551614"}]})");
  EXPECT_EQ(s->contextValue.value, 18446744073709551615ull);
  EXPECT_EQ(s->handles[index(Ep::KQMediaRawInit)].value, 18446744073709551615ull);
  EXPECT_EQ(s->handles[index(Ep::KQMediaCombineInit)].mode, OutValue::kNothing);
  EXPECT_EQ(s->handles[index(Ep::KQMediaRecorderInit)].value, 9007199254740993ull);
  EXPECT_EQ(s->handles[index(Ep::KQMediaAudCapInit)].mode, OutValue::kOwn);
  EXPECT_EQ(s->readValues.second, INT64_MIN);
  EXPECT_EQ(s->raisers.at(0).user, 18446744073709551614ull);
}

TEST(ScriptReader, RefusesWhatItCannotCarryOut) {
  // Many entries sit just past a limit: 2147483648 is one more than an int32_t holds, 16
  // characters are one more than an inline string keeps, capacity 15 belongs to the inline form,
  // and the hex "abc" has half a byte left over.
  const char* bad[] = {
      "[1]",
      R"({"statuss": {}})",
      R"({"status": {"KQMediaRawDown": 1}})",
      R"({"status": {"KQMediaRawInit": 2147483648}})",
      R"({"status": {"KQMediaRawInit": []}})",
      R"({"handles": {"KQMediaRawSetJpg": 1}})",
      R"({"deviceList": {"text": "0123456789abcdef", "form": "inline"}})",
      R"({"deviceList": {"text": "abc", "form": "block", "capacity": 15}})",
      R"({"picture": {"text": "a", "hex": "61"}})",
      R"({"writeBack": {"KQMediaRawSetJpg": {"hex": "abc"}}})",
      R"({"writeBack": {"KQMediaRawSetJpg": {"fill": 1}}})",
      R"({"events": [{"on": "KQMediaRawInit"}]})",
      R"({"events": [{"on": "KQMediaRawDown", "when": "after"}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "afterRelease"}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "after", "threads": 0}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "during", "count": -1}]})",
      R"({"events": [{"on": "KQMediaAudCapInit", "when": "during"}]})",
      R"({"events": [{"on": "KQMediaRawSetJpg", "when": "during"}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "during", "text": "a", "textNull": true}]})",
      R"({"sleepMs": {"KQMediaRawDown": 10}})",
      R"({"sleepMs": {"KQMediaRawInit": 10}})",
      R"({"sleepMs": {"KQMediaRawSetJpg": -1}})",
      R"({"sleepMs": {"KQMediaRawSetJpg": 60001}})",
      R"({"holdUntil": {"KQMediaRawInit": "mark"}})",
      R"({"holdUntil": {"KQMediaRawSetJpg": ""}})",
      R"({"holdUntil": {"KQMediaRawSetJpg": 1}})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "during", "afterLine": "mark"}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "after", "afterLine": ""}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "after", "afterLine": []}]})",
      R"({"events": [{"on": "KQMediaRawInit", "when": "after", "afterLine": [1]}]})",
  };
  for (const char* script : bad) {
    EXPECT_THROW(parseScript(script), std::exception) << script;
  }
  // The key "_comment" is accepted although the misspelt "statuss" above is refused.
  EXPECT_NO_THROW(parseScript(R"({"_comment": "ignored", "journal": false})"));
}

TEST(JournalFile, ConcurrentLinesArriveWholeAndInOrderPerThread) {
  std::string path = ::testing::TempDir() + "kqstandin_selftest_journal.jsonl";
  // The journal is appended to, so lines left by an earlier run would upset both the sequence
  // check and the total.
  std::remove(path.c_str());
  constexpr int kThreads = 8, kLines = 250;
  std::vector<std::thread> threads;
  // Makes each line longer than 3000 bytes, so that a line written in pieces would have room to
  // mix with those of other threads.
  std::string padding(3000, 'p');
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; path and padding
    // are only read and outlive the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        appendJournalLine(path, json{{"t", t}, {"i", i}, {"pad", padding}}.dump());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::ifstream in(path);
  std::vector<int> next(kThreads, 0);
  int total = 0;
  for (std::string line; std::getline(in, line); ++total) {
    json j = json::parse(line);
    // next holds the line number expected from each thread, so lines of different threads may
    // alternate freely while each thread's own must run 0, 1, 2 without a gap. A torn line would
    // already throw in json::parse.
    EXPECT_EQ(j["i"], next[j["t"].get<int>()]++);
  }
  EXPECT_EQ(total, kThreads * kLines);
}

// --- The built images, loaded as the addon loads them. ---

std::string imagePath(const std::string& name) {
  // Turns a bare name into a file name: "kqstandin" becomes libkqstandin.so in the output
  // directory, which the build must define as a macro.
  return std::string(KQSTANDIN_OUTPUT_DIR) + "/lib" + name + ".so";
}

// The names come from the same KQ_ENTRY_POINTS list that Round uses for its function pointers.
// Their order counts, since the cut_before images are checked against the names that precede each
// one here.
const char* const kSlots[] = {
#define KQ_SELFTEST_NAME(name) #name,
    KQ_ENTRY_POINTS(KQ_SELFTEST_NAME)
#undef KQ_SELFTEST_NAME
};

// Returns the listed entry points that the image exports. It uses EXPECT and an explicit return
// because ASSERT cannot be used in a function that returns a value.
std::set<std::string> exportedSlots(const std::string& image) {
  void* module = dlopen(imagePath(image).c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  std::set<std::string> found;
  if (!module)
    return found;
  for (const char* name : kSlots) {
    if (dlsym(module, name))
      found.insert(name);
  }
  // dlsym on a handle also searches the libraries that the image depends on, so null here rules
  // out the export in those as well.
  EXPECT_EQ(dlsym(module, "KQDepVersion"), nullptr);
  dlclose(module);
  return found;
}

TEST(Images, EachVariantExportsExactlyItsEntryPoints) {
  // A Round test in the same process may have set this variable; without it the many loads below
  // have no journal path.
  unsetenv("KQSTANDIN_JOURNAL");
  std::set<std::string> all(std::begin(kSlots), std::end(kSlots));
  EXPECT_EQ(exportedSlots("kqstandin"), all);
  std::set<std::string> before;
  for (const char* name : kSlots) {
    std::set<std::string> without = all;
    without.erase(name);
    EXPECT_EQ(exportedSlots(std::string("kqstandin_without_") + name), without) << name;
    // Before the first name the set is empty, so no cut_before image is loaded for it.
    if (!before.empty()) {
      EXPECT_EQ(exportedSlots(std::string("kqstandin_cut_before_") + name), before) << name;
    }
    // Added after the check, so the set holds only names strictly before the current one: at the
    // third name it contains the first two.
    before.insert(name);
  }
  void* dep = dlopen(imagePath("kqstandin_dep").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(dep, nullptr);
  auto version = reinterpret_cast<int32_t (*)()>(dlsym(dep, "KQDepVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 1);
  EXPECT_EQ(dlsym(dep, "KQContextInit"), nullptr);
  dlclose(dep);
}

// The text is copied because the event outlives the callback, and textNull keeps a null text apart
// from an empty one. The user pointer is only compared, not followed.
struct Event {
  void* user;
  int32_t first, second;
  bool textNull;
  std::string text;
  std::thread::id thread;
};

// Events arrive on several threads at once, so pushing and counting take this lock. The tests read
// elements without it, at points where the expected events have already been raised.
std::mutex g_eventsMutex;
std::vector<Event> g_events;

size_t eventCount() {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  return g_events.size();
}

// Looks at text only to see whether it is null; the caller has already made the copy in bytes. It
// must run on the raising thread, whose id it stores.
void record(void* user, int32_t first, int32_t second, const char* text, std::string bytes) {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  g_events.push_back({user, first, second, text == nullptr, bytes, std::this_thread::get_id()});
}

// Copies up to the first zero byte, so a text with a zero inside it needs recordThreeBytes
// instead.
void KQ_CALL recordEvent(void* user, int32_t first, int32_t second, const char* text) {
  record(user, first, second, text, text ? text : "");
}

// Slow, and counts an event only at its end: a release that does not wait
// for the event in flight leaves it to land after the release returned.
void KQ_CALL recordSlowly(void* user, int32_t first, int32_t second, const char* text) {
  // Copied before the sleep, which also happens outside the lock, so callbacks on several threads
  // can be in flight together.
  std::string bytes = text ? text : "";
  std::this_thread::sleep_for(std::chrono::microseconds(500));
  record(user, first, second, text, bytes);
}

// For texts scripted as the three bytes 61 00 62: keeps what follows the zero.
void KQ_CALL recordThreeBytes(void* user, int32_t first, int32_t second, const char* text) {
  // Reads exactly three bytes whatever the text holds, so it must not be used with a script whose
  // text and terminator are shorter than that.
  record(user, first, second, text, text ? std::string(text, 3) : "");
}

// Polls until at least count events are recorded and gives up after 10 seconds, so a library that
// raises too few fails the test instead of hanging it.
bool waitForEvents(size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (eventCount() < count) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// One round of the full library: loaded, initialised with a script, and
// journaling into a file of its own.
class Round : public ::testing::Test {
 protected:
  // Each test calls this first with its own script. The environment must be complete before
  // dlopen, because the journal already gets its lib.load line ahead of the KQContextInit line,
  // and the script is read at KQContextInit.
  void start(const std::string& script) {
    // Named after the running test, so the rounds do not mix their journals.
    journalPath_ = ::testing::TempDir() + "kqstandin_round_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
    std::remove(journalPath_.c_str());
    setenv("KQSTANDIN_JOURNAL", journalPath_.c_str(), 1);
    setenv("KQSTANDIN_SCRIPT_JSON", script.c_str(), 1);
    module_ = dlopen(imagePath("kqstandin").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
// Fills the member that bears the entry point's name from the symbol of the same name, cast to its
// name_t type.
#define KQ_SELFTEST_RESOLVE(name) name = reinterpret_cast<name##_t>(dlsym(module_, #name));
    KQ_ENTRY_POINTS(KQ_SELFTEST_RESOLVE)
#undef KQ_SELFTEST_RESOLVE
    g_events.clear();
    // The result is kept for the test to check. The "t" reappears in the journal as textHex 74.
    status_ = KQContextInit(0, &context_, "t");
  }
  void TearDown() override {
    if (!module_)
      return;
    // The context must end before the image is unloaded, since event threads may still be running
    // code from it; KQContextDone returns only after late events have been raised.
    KQContextDone(context_);
    dlclose(module_);
    // Keeps this round's script from reaching a later context in the same process.
    unsetenv("KQSTANDIN_SCRIPT_JSON");
  }
  // Reads the file afresh on each call, so it shows the lines written so far and can be used while
  // the context is still open.
  std::vector<json> journal() const {
    std::ifstream in(journalPath_);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }
  // Returns the first line for that fn, or a null json if there is none. Indexing the returned
  // null gives null again, so a check on a missing line fails instead of crashing.
  json lineFor(const std::string& fn) const {
    for (const json& line : journal()) {
      if (line["fn"] == fn)
        return line;
    }
    return nullptr;
  }

  void* module_ = nullptr;
  void* context_ = nullptr;
  int32_t status_ = 0;
  std::string journalPath_;
// One pointer per entry point, under the entry point's own name, so the tests call the loaded
// image with the syntax of a plain function call.
#define KQ_SELFTEST_SLOT(name) name##_t name = nullptr;
  KQ_ENTRY_POINTS(KQ_SELFTEST_SLOT)
#undef KQ_SELFTEST_SLOT
};

TEST_F(Round, DuringEventsAreAllRaisedBeforeTheCallReturnsOnTheThreadsAsked) {
  start(R"({"events": [
    {"on": "KQMediaRawInit", "when": "during", "threads": 0, "count": 3},
    {"on": "KQMediaRawInit", "when": "during", "threads": 4, "count": 50, "first": 9},
    {"on": "KQMediaRawDown", "when": "during", "threads": 0, "text": "bye"}]})");
  void* handle = nullptr;
  int user;
  KQMediaRawInit(recordEvent, &user, "c", &handle);
  // The entries run in script order: 3 events on the calling thread, as threads 0 asks, then 4
  // threads times 50, which makes 203.
  ASSERT_EQ(eventCount(), 3u + 200u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_events[i].thread, std::this_thread::get_id());
    EXPECT_EQ(g_events[i].text, "0:" + std::to_string(i));
  }
  for (size_t i = 3; i < g_events.size(); ++i) {
    EXPECT_NE(g_events[i].thread, std::this_thread::get_id());
    EXPECT_EQ(g_events[i].first, 9);
    EXPECT_EQ(g_events[i].user, &user);
  }
  KQMediaRawDown(handle);
  // The release adds one event to the 203, with the default count of 1, and it has arrived by the
  // time the call returns.
  ASSERT_EQ(eventCount(), 204u);
  EXPECT_EQ(g_events.back().text, "bye");
}

TEST_F(Round, UnboundedEventsStopAtReleaseAndLateOnesComeBeforeContextDoneReturns) {
  start(R"({"events": [
    {"on": "KQMediaRecorderInit", "when": "after", "threads": 3, "count": -1},
    {"on": "KQMediaRecorderDown", "when": "afterRelease", "delayMs": 100, "user": "null",
     "textNull": true}]})");
  void* handle = nullptr;
  KQMediaRecorderInit(recordSlowly, this, "c", &handle);
  // Makes sure all that follows happens while the three threads are busy raising events.
  ASSERT_TRUE(waitForEvents(60));
  KQMediaRecorderDown(handle);
  size_t atRelease = eventCount();
  // 30 ms is far longer than the 0.5 ms a slow callback takes, so an event still in flight at the
  // release would show up, yet shorter than the 100 ms delay of the late one.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(eventCount(), atRelease);
  KQContextDone(context_);
  ASSERT_EQ(eventCount(), atRelease + 1);
  // The init call passed this as user, so a null here proves that the scripted value replaced it.
  EXPECT_EQ(g_events.back().user, nullptr);
  EXPECT_TRUE(g_events.back().textNull);
  // Opens a new context because TearDown calls KQContextDone once more.
  KQContextInit(0, &context_, "again");
}

TEST_F(Round, ScriptedAnswersReachTheCaller) {
  start(R"({"status": {"KQMediaRawSetPCM": [5, -1]}, "handles": {"KQMediaRawInit": null},
    "contextValue": "4096", "picture": {"text": "abc", "form": "block", "capacity": 31},
    "writeBack": {"KQMediaRawSetPCM": {"offset": 6, "hex": "aabbccdd"}},
    "events": [{"on": "KQMediaCombineInit", "when": "during", "threads": 0, "textHex": "610062"}]})");
  EXPECT_EQ(context_, reinterpret_cast<void*>(4096));
  // A recognisable value that must survive the call, because the script's null handle means that
  // nothing is written out.
  void* handle = reinterpret_cast<void*>(1);
  KQMediaRawInit(recordEvent, nullptr, "c", &handle);
  EXPECT_EQ(handle, reinterpret_cast<void*>(1));
  // Two units are 8 bytes here, so each unit is 4. Of the four scripted bytes at offset 6 only aa
  // and bb fit; cc and dd are dropped.
  unsigned char pcm[8] = {};
  EXPECT_EQ(KQMediaRawSetPCM(nullptr, pcm, 2, 0, 0, 0, 0), 5);
  EXPECT_EQ(KQMediaRawSetPCM(nullptr, pcm, 2, 0, 0, 0, 0), -1);
  // Clipped to the 8 bytes that units 2 lends.
  EXPECT_EQ(pcm[6], 0xaa);
  EXPECT_EQ(pcm[7], 0xbb);
  KQMediaRawDown(nullptr);
  // The caller was given no handle, so it can only release with null, and the journal must still
  // report an object found.
  EXPECT_EQ(lineFor("KQMediaRawDown")["found"], true);
  KQMediaCombineInit(recordThreeBytes, nullptr, nullptr, &handle);
  ASSERT_EQ(eventCount(), 1u);
  // The explicit length 3 is needed, as a plain literal would end at the zero byte.
  EXPECT_EQ(g_events[0].text, std::string("a\0b", 3));
  const KQLibString* picture = KQMediaCombineGetJpg(handle);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(libStringJson(picture)["capacity"], 31);
  EXPECT_EQ(libStringJson(picture)["text"], "abc");
}

TEST_F(Round, ScriptedSleepEndsWithItsOwnLineAfterTheCallsLine) {
  start(R"({"sleepMs": {"KQMediaRecorderSetData": 20}})");
  unsigned char data[4] = {};
  // A made-up handle that no init call returned; its value 0x40 appears in the journal as the
  // decimal string "64".
  void* handle = reinterpret_cast<void*>(0x40);
  EXPECT_EQ(KQMediaRecorderSetData(handle, data, 4), 0);
  KQMediaRecorderSetData(handle, data, 4);
  std::vector<json> lines = journal();
  // Must stop the test here, since lines.size() - 4 below is unsigned and would wrap on a shorter
  // journal.
  ASSERT_GE(lines.size(), 4u);
  std::vector<std::string> tail;
  // Two calls with two lines each make the last four. The pairs must not interleave, so each sleep
  // ends before its call returns.
  for (size_t i = lines.size() - 4; i < lines.size(); ++i) tail.push_back(lines[i]["fn"]);
  EXPECT_EQ(tail, (std::vector<std::string>{"KQMediaRecorderSetData", "sleep.end",
                                            "KQMediaRecorderSetData", "sleep.end"}));
  EXPECT_EQ(lines.back()["call"], "KQMediaRecorderSetData");
  EXPECT_EQ(lines.back()["handle"], "64");
}

TEST_F(Round, ThreadIdsNameTheThreadOfEachLine) {
  start(R"({"threadIds": true})");
  unsigned char data[4] = {};
  void* handle = reinterpret_cast<void*>(0x40);
  KQMediaRecorderSetData(handle, data, 4);
  std::thread other([&] { KQMediaRecorderSetData(handle, data, 4); });
  // Joining before the third call fixes the order of the lines: this thread, the other one, then
  // this thread again.
  other.join();
  KQMediaRecorderSetData(handle, data, 4);
  std::vector<int> threads;
  for (const json& line : journal()) {
    if (line["fn"] == "KQMediaRecorderSetData")
      threads.push_back(line["thread"].get<int>());
  }
  ASSERT_EQ(threads.size(), 3u);
  // Only equality is checked, so the numbering of threads stays free.
  EXPECT_EQ(threads[0], threads[2]);
  EXPECT_NE(threads[0], threads[1]);
}

TEST_F(Round, MalformedScriptFallsBackToDefaultsAndSaysWhy) {
  // The status is valid by itself, but the fault in "journal" discards the whole script, so
  // KQContextInit answers the default 0 and not -3.
  start(R"({"status": {"KQContextInit": -3}, "journal": "yes"})");
  EXPECT_EQ(status_, 0);
  EXPECT_NE(context_, nullptr);
  json error = lineFor("script.error");
  ASSERT_FALSE(error.is_null());
  // The message must name the faulty key, so that whoever wrote the script can find it.
  EXPECT_NE(error["message"].get<std::string>().find("journal"), std::string::npos);
  std::vector<json> lines = journal();
  ASSERT_GE(lines.size(), 3u);
  // Journaling works despite the fault, as its path comes from the environment. The script.error
  // line must come after these two.
  EXPECT_EQ(lines[0]["fn"], "lib.load");
  EXPECT_EQ(lines[1]["fn"], "KQContextInit");
  EXPECT_EQ(lines[1]["textHex"], "74");
}

}  // namespace
}  // namespace kqstandin
