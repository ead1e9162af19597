/*
 * Holds the current context and the registry of live objects under one mutex, and parses the
 * context text into settings. Objects enter by registerObject, are looked up by address and kind,
 * and leave singly by releaseObject or together by releaseAll. Both ways take the object out under
 * the lock but shut it down after unlocking, so that its threads can still enter the registry
 * while shutdown waits for them.
 */
#include "library.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "config.h"
#include "files.h"
#include "status.h"

namespace kqref {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<const Settings> settings;
  std::unordered_map<void*, std::unique_ptr<Object>> live;

  // Unloading the library (or the process's end) stops whatever is still
  // running, so that no thread of the library outlives its code.
  ~State() { releaseAll(); }

  // The swap empties the registry first: handles stop being found before their objects shut down,
  // and a second call finds nothing to do. The objects are destroyed on return, after all of them
  // have shut down.
  void releaseAll() {
    std::unordered_map<void*, std::unique_ptr<Object>> objects;
    {
      std::lock_guard<std::mutex> lock(mutex);
      objects.swap(live);
    }
    for (auto& entry : objects) entry.second->shutdown();
  }
};

State& state() {
  static State s;
  return s;
}

// The context value that KQContextInit hands out: the library's own address.
char g_contextToken;

bool readWavDevices(const Json& list, Settings& out, std::string& error) {
  if (!list.is_array()) {
    error = "context: wavDevices must be an array";
    return false;
  }
  for (const Json& item : list) {
    if (!item.is_object()) {
      error = "context: every wav device must be an object";
      return false;
    }
    ConfigReader r(item, "context: wav device");
    WavDeviceSetting d;
    d.name = r.text("name", "", true);
    d.path = r.text("path", "", true);
    d.loop = r.boolean("loop", true);
    if (!r.finish()) {
      error = r.error();
      return false;
    }
    // Device names must be unique, as a device is offered under its name. Devices accepted before
    // an error stay in `out`.
    for (const WavDeviceSetting& other : out.wavDevices) {
      if (other.name == d.name) {
        error = "context: two wav devices are named \"" + d.name + "\"";
        return false;
      }
    }
    out.wavDevices.push_back(d);
  }
  return true;
}

}  // namespace

// On kBadConfig `out` may be partly filled, so the caller must discard it.
int32_t parseSettings(std::string_view text, int32_t param, Settings& out, std::string& error) {
  Json j;
  if (!parseObject(text, j, error)) {
    error = "context: " + error;
    return kBadConfig;
  }
  ConfigReader r(j, "context");
  out.outputDir = pathFromUtf8(r.text("outputDir", "."));
  if (out.outputDir.empty())
    out.outputDir = ".";
  out.alsa = r.boolean("alsa", true);
  out.wavein = r.boolean("wavein", true);
  if (const Json* tone = r.raw("tone")) {
    if (!tone->is_object()) {
      r.fail("tone must be an object");
    } else {
      ConfigReader t(*tone, "context: tone");
      out.tone.frequency = t.number("frequency", 440.0, 1.0, 20000.0);
      out.tone.amplitude = t.number("amplitude", 0.5, 0.0, 1.0);
      out.tone.samplerate = static_cast<int>(t.integer("samplerate", 48000, 8000, 192000));
      // The two values are compared only once both have been read without error. At 8000 Hz a tone
      // of 4000 Hz is refused, since 4000 * 2 is not below 8000.
      if (!t.finish())
        r.adopt(t.error());
      else if (out.tone.frequency * 2 >= out.tone.samplerate)
        r.fail("tone: the frequency must lie below half the sample rate");
    }
  }
  std::string wavError;
  if (const Json* wav = r.raw("wavDevices")) {
    if (!readWavDevices(*wav, out, wavError))
      r.adopt(wavError);
  }
  out.verbose = (param & 1) != 0;
  if (!r.finish()) {
    error = r.error();
    return kBadConfig;
  }
  return kOk;
}

// The caller shares ownership, so its settings stay alive and unchanged after the context closes.
std::shared_ptr<const Settings> currentSettings() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.settings)
    return s.settings;
  static const auto defaults = std::make_shared<const Settings>();
  return defaults;
}

int32_t openContext(std::shared_ptr<const Settings> settings, void** token) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Test and assignment happen under one lock, so of two simultaneous calls only one succeeds.
  if (s.settings)
    return kWrongState;
  s.settings = std::move(settings);
  if (token)
    *token = &g_contextToken;
  return kOk;
}

void closeContext(void* token) {
  // Any other token, null included, is ignored.
  if (token != &g_contextToken)
    return;
  State& s = state();
  // Must come before the lock below: releaseAll takes the same mutex, which is not recursive.
  s.releaseAll();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.settings.reset();
}

std::filesystem::path outputPath(const Settings& s, const std::string& name) {
  // An absolute name is used as it is, outside the output folder.
  std::filesystem::path p = pathFromUtf8(name);
  if (p.is_relative())
    p = s.outputDir / p;
  // One kind of separator in the names that events carry ("out\\v\\a.y4m",
  // not "out\\v/a.y4m" on Windows).
  p.make_preferred();
  // A folder that cannot be made raises no error here; it shows when the caller opens the file.
  std::error_code ec;
  if (p.has_parent_path())
    std::filesystem::create_directories(p.parent_path(), ec);
  return p;
}

void diagnose(const Settings& s, const std::string& line) {
  if (s.verbose)
    std::fprintf(stderr, "kqmedia_ref: %s\n", line.c_str());
}

void* registerObject(std::unique_ptr<Object> object) {
  State& s = state();
  // Read before the move, which leaves `object` null.
  void* handle = object.get();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.live.emplace(handle, std::move(object));
  return handle;
}

// The pointer is borrowed: the lock is gone on return, and the object lives only until its
// release. A handle of another kind counts as unknown.
Object* findObject(void* handle, Kind kind) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.live.find(handle);
  if (it == s.live.end() || it->second->kind() != kind)
    return nullptr;
  return it->second.get();
}

// Of two releases of the same handle, the first to take the lock gets the object; the other
// returns false.
bool releaseObject(void* handle, Kind kind) {
  State& s = state();
  std::unique_ptr<Object> object;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.live.find(handle);
    if (it == s.live.end() || it->second->kind() != kind)
      return false;
    object = std::move(it->second);
    s.live.erase(it);
  }
  object->shutdown();
  return true;
}

}  // namespace kqref
