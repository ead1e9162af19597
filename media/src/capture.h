// Audio capture: a device list, and on Start a thread that fills a ring
// buffer in real time from the chosen source; Read takes what has come since
// the last read, without waiting. Frames are always 16-bit stereo, 4 bytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "library.h"
#include "wire.h"

namespace kqref {

// Where captured frames come from; read() is called on the capture thread
// with the count of frames that real time has made due.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  virtual int samplerate() const = 0;
  // Returns how many frames it wrote, fewer when it has run dry.
  virtual size_t read(int16_t* stereo, size_t frames) = 0;
};

// The system's own capture devices, from one backend per platform, each in
// a file of its own: ALSA (capture_alsa.cc), waveIn (capture_winmm.cc) or
// none (capture_noalsa.cc). They are offered as "<prefix>:<device>" while the
// context's switch for them is on.
struct SystemDevices {
  const char* prefix;  // also the device list's "kind"
  bool Settings::*offered;
  std::vector<std::string> (*list)();
  std::unique_ptr<CaptureSource> (*open)(const std::string& device, std::string& error);
};

// Null when the library was built without a backend.
const SystemDevices* systemDevices();

class Capture : public Object {
 public:
  Capture() : Object(Kind::Capture) {}
  // Builds the device list from the current settings.
  void init();
  const KQLibString* deviceList() const { return m_list.get(); }
  int32_t start(std::string_view device, int32_t* bits, int32_t* samplerate, int32_t* channels);
  int32_t read(uint64_t units, void* buffer, int32_t* first, int64_t* second);
  void shutdown() override;

 private:
  void run();
  void push(const int16_t* stereo, size_t frames);

  std::shared_ptr<const Settings> m_settings;
  OwnedText m_list;
  std::unique_ptr<CaptureSource> m_source;
  int m_samplerate = 0;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::vector<uint32_t> m_ring;
  uint64_t m_written = 0;  // frames that entered the ring since Start
  uint64_t m_read = 0;     // index of the next frame to read
  std::thread m_thread;
};

}  // namespace kqref
