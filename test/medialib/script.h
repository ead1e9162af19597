// What a test scripts the stand-in to do, read once per KQContextInit. A
// Script is never changed after parsing (except the status cursors), so any
// thread may read the current one without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "entry_names.h"

namespace kqstandin {

// A library string the stand-in is to hand out.
struct ScriptedString {
  bool null = false;
  std::string bytes;
  bool block = false;
  // What goes to offset 24; an inline string keeps 15.
  uint64_t capacity = 15;
};

// A value written through an out pointer: the stand-in's own, a fixed one, or
// nothing at all.
struct OutValue {
  enum Mode { kOwn, kFixed, kNothing } mode = kOwn;
  uint64_t value = 0;
};

struct WriteBack {
  bool present = false;
  uint64_t offset = 0;
  std::string bytes;
  bool fill = false;
  uint8_t fillByte = 0;
};

enum class When { kDuring, kAfter, kAfterRelease };
enum class TextMode { kSequence, kFixed, kNull, kClock };

// One "events" entry.
struct Raiser {
  Ep on = Ep::KQMediaRawInit;
  When when = When::kDuring;
  int32_t threads = 1;
  // -1: until the object is released.
  int64_t count = 1;
  int64_t intervalUs = 0;
  int64_t delayMs = 0;
  std::optional<int32_t> first;
  std::optional<int32_t> second;
  TextMode textMode = TextMode::kSequence;
  std::string text;
  bool forgeUser = false;
  uint64_t user = 0;
};

struct CapFormat {
  int32_t bits = 16;
  int32_t samplerate = 48000;
  int32_t channels = 2;
};

struct ReadValues {
  // Absent: the units asked for.
  std::optional<int32_t> first;
  int64_t second = 0;
};

class Script {
 public:
  Script();

  bool journal = true;
  std::string journalPath;
  bool readHead = false;
  // Each load of the library registers an exit-time destructor at its
  // KQContextInit, as a library with a static object does; it journals
  // "lib.exit" when the process runs it.
  bool exitWatch = false;
  // The named pipe the caller's log is written to (stall.h); empty: none.
  std::string stallLogAfterRelease;
  // Every journal line names the thread that wrote it ("thread").
  bool threadIds = false;
  // Empty means 0; one element is read without a lock.
  std::array<std::vector<int32_t>, kEpCount> status;
  OutValue contextValue;
  std::array<OutValue, kEpCount> handles;
  ScriptedString deviceList;
  ScriptedString picture;
  CapFormat capFormat;
  ReadValues readValues;
  std::array<WriteBack, kEpCount> writeBack;
  // Milliseconds a call on an object sleeps after its journal line; 0: none.
  std::array<int64_t, kEpCount> sleepMs{};
  std::vector<Raiser> raisers;

  bool journaling() const { return journal && !journalPath.empty(); }
  // Consumes one element of a scripted sequence; the last one sticks.
  int32_t nextStatus(Ep ep) const;
  bool raisesOn(Ep ep) const;

 private:
  mutable std::mutex cursorMutex_;
  mutable std::array<size_t, kEpCount> cursor_{};
};

// Throws std::exception with a readable message on any fault.
std::unique_ptr<Script> parseScript(const std::string& text);

// The script named by KQSTANDIN_SCRIPT or given in KQSTANDIN_SCRIPT_JSON
// (the file wins), with the journal path from KQSTANDIN_JOURNAL. On a fault
// the defaults come back and *error says why.
std::unique_ptr<Script> loadScriptFromEnvironment(std::string* error);

// Hex digits (spaces allowed between bytes) to bytes; throws on a fault.
std::string bytesFromHex(const std::string& hex);

}  // namespace kqstandin
