// Process-wide state of the library: the settings that KQContextInit gives,
// and the registry of live objects, by which every handle is checked before
// it is used and through which KQContextDone and unloading stop what is left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kqref {

struct WavDeviceSetting {
  std::string name;  // offered as "wav:<name>"
  std::string path;
  bool loop = true;
};

struct ToneSetting {
  double frequency = 440.0;
  double amplitude = 0.5;  // of full scale
  int samplerate = 48000;
};

struct Settings {
  std::filesystem::path outputDir = ".";
  std::vector<WavDeviceSetting> wavDevices;
  ToneSetting tone;
  bool alsa = true;      // offer ALSA's devices, where built in
  bool wavein = true;    // offer waveIn's devices, where built in
  bool verbose = false;  // context parameter bit 0
};

// Parses the context text; returns a status.
int32_t parseSettings(std::string_view text, int32_t param, Settings& out, std::string& error);

// The settings of the current context, or the defaults when there is none.
std::shared_ptr<const Settings> currentSettings();
// Makes a context current; fails (kWrongState) when one already is.
int32_t openContext(std::shared_ptr<const Settings> settings, void** token);
// Releases every live object, then the context named by the token.
void closeContext(void* token);

// An output path: relative ones lie in the output folder, whose missing
// folders are made.
std::filesystem::path outputPath(const Settings& s, const std::string& name);

// A diagnostic line on standard error when the context asked for them.
void diagnose(const Settings& s, const std::string& line);

enum class Kind { Capture, RawPush, Recorder, Composition };

// Every object behind a handle. shutdown() stops its threads and closes its
// files; it runs once, from its release entry point or from closeContext.
class Object {
 public:
  explicit Object(Kind kind) : m_kind(kind) {}
  virtual ~Object() = default;
  virtual void shutdown() = 0;
  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

// Takes ownership; the object's address becomes its handle.
void* registerObject(std::unique_ptr<Object> object);
// The live object of that kind behind a handle, or null.
Object* findObject(void* handle, Kind kind);
template <typename T>
T* find(void* handle, Kind kind) {
  return static_cast<T*>(findObject(handle, kind));
}
// Unregisters, shuts down and destroys; false when the handle names nothing.
bool releaseObject(void* handle, Kind kind);

}  // namespace kqref
