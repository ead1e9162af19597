/*
 * Turns a device name into a source of stereo frames and plays that source into a ring at the pace
 * of the steady clock. init() takes a settings snapshot and must come before start(), which
 * resolves names against it, sizes the ring and launches the capture thread. That thread pulls due
 * frames from the source and pushes them; read() drains them on the caller's side. The mutex
 * guards the ring, its two running frame counters and the stop flag, while the source is used
 * without it and so must outlive the thread.
 */
#include "capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "config.h"
#include "status.h"
#include "wav.h"

namespace kqref {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The ring holds this much; older frames are dropped when nobody reads.
constexpr int kRingSeconds = 4;

class ToneSource : public CaptureSource {
 public:
  // Radians per frame: 440 Hz at 48000 Hz gives a step of about 0.0576. Amplitude 1.0 maps to a
  // peak of 32767.
  explicit ToneSource(const ToneSetting& t)
      : m_rate(t.samplerate),
        m_step(2 * kPi * t.frequency / t.samplerate),
        m_level(t.amplitude * 32767.0) {}
  int samplerate() const override { return m_rate; }
  size_t read(int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames; i++) {
      // The phase comes from the frame index, so it never drifts.
      double phase = std::fmod(static_cast<double>(m_index++) * m_step, 2 * kPi);
      auto v = static_cast<int16_t>(std::lround(m_level * std::sin(phase)));
      out[2 * i] = v;
      out[2 * i + 1] = v;
    }
    return frames;
  }

 private:
  int m_rate;
  double m_step, m_level;
  uint64_t m_index = 0;
};

class WavSource : public CaptureSource {
 public:
  WavSource(std::unique_ptr<WavReader> reader, bool loop)
      : m_reader(std::move(reader)), m_loop(loop) {}
  int samplerate() const override { return m_reader->samplerate(); }
  size_t read(int16_t* out, size_t frames) override {
    return m_reader->readStereo16(out, frames, m_loop);
  }

 private:
  std::unique_ptr<WavReader> m_reader;
  bool m_loop;
};

// The backend whose devices a name asks for, if it is built in and offered.
const SystemDevices* systemDevice(const std::string& name, const Settings& s) {
  const SystemDevices* system = systemDevices();
  if (!system || !(s.*system->offered))
    return nullptr;
  // The colon belongs to the prefix, so "alsa:null" matches "alsa" but "alsa2:null" does not.
  std::string prefix = std::string(system->prefix) + ":";
  return name.rfind(prefix, 0) == 0 ? system : nullptr;
}

}  // namespace

void Capture::init() {
  m_settings = currentSettings();
  const Settings& s = *m_settings;
  Json list = Json::array();
  list.push_back({{"name", "tone"},
                  {"kind", "tone"},
                  {"samplerate", s.tone.samplerate},
                  {"channels", 2},
                  {"bits", 16},
                  {"frequency", s.tone.frequency},
                  {"amplitude", s.tone.amplitude}});
  for (const WavDeviceSetting& d : s.wavDevices)
    list.push_back(
        {{"name", "wav:" + d.name}, {"kind", "wav"}, {"path", d.path}, {"loop", d.loop}});
  const SystemDevices* system = systemDevices();
  if (system && s.*system->offered) {
    // The parentheses make ":" + device a std::string first; two plain C strings cannot be added.
    for (const std::string& device : system->list())
      list.push_back({{"name", system->prefix + (":" + device)}, {"kind", system->prefix}});
  }
  m_list.assign(eventText(list));
}

int32_t Capture::start(std::string_view device, int32_t* bits, int32_t* samplerate,
                       int32_t* channels) {
  if (m_thread.joinable())
    return kWrongState;
  const Settings& s = *m_settings;
  std::string name(device);
  std::string error;
  if (name == "tone") {
    m_source = std::make_unique<ToneSource>(s.tone);
  } else if (name.rfind("wav:", 0) == 0) {
    // When two settings share a name, the first one wins.
    auto it = std::find_if(s.wavDevices.begin(), s.wavDevices.end(),
                           [&](const WavDeviceSetting& d) { return "wav:" + d.name == name; });
    if (it == s.wavDevices.end())
      return kUnknownDevice;
    auto reader = std::make_unique<WavReader>();
    error = reader->open(it->path);
    if (!error.empty()) {
      diagnose(s, "KQMediaAudCapStart: " + error);
      return kDeviceError;
    }
    m_source = std::make_unique<WavSource>(std::move(reader), it->loop);
  } else if (const SystemDevices* system = systemDevice(name, s)) {
    // The devices are listed afresh, so one that has gone since init() is refused here.
    std::vector<std::string> offered = system->list();
    // Skips the prefix and its colon: "alsa:null" becomes "null".
    std::string device = name.substr(std::strlen(system->prefix) + 1);
    if (std::find(offered.begin(), offered.end(), device) == offered.end())
      return kUnknownDevice;
    m_source = system->open(device, error);
    if (!m_source) {
      diagnose(s, "KQMediaAudCapStart: " + error);
      return kDeviceError;
    }
  } else {
    return kUnknownDevice;
  }
  // Everything run() uses is set before the thread exists. At 48000 Hz the ring gets 192000
  // entries, one per stereo frame.
  m_samplerate = m_source->samplerate();
  m_ring.assign(static_cast<size_t>(m_samplerate) * kRingSeconds, 0);
  m_written = m_read = 0;
  m_stop = false;
  m_thread = std::thread([this] { run(); });
  if (bits)
    *bits = 16;
  if (samplerate)
    *samplerate = m_samplerate;
  if (channels)
    *channels = 2;
  return kOk;
}

// Takes the mutex itself, so the caller must not hold it. The counters only grow and are reduced
// modulo the ring size on access. With 192000 entries, 200000 written and none read, m_read jumps
// to 8000.
void Capture::push(const int16_t* stereo, size_t frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t cap = m_ring.size();
  for (size_t i = 0; i < frames; i++) {
    uint32_t frame;
    // Packs left and right into one word; read() copies the words out unchanged, which restores
    // the sample order.
    std::memcpy(&frame, stereo + 2 * i, 4);
    m_ring[(m_written + i) % cap] = frame;
  }
  m_written += frames;
  // Frames older than the ring holds are lost, as on a device nobody reads.
  if (m_written - m_read > cap)
    m_read = m_written - cap;
}

void Capture::run() {
  using Clock = std::chrono::steady_clock;
  const auto begin = Clock::now();
  const size_t chunkMax = static_cast<size_t>(m_samplerate) / 10;
  std::vector<int16_t> chunk(chunkMax * 2);
  uint64_t due = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
    // Computed from the total elapsed time, so rounding does not add up: 5000 us at 48000 Hz makes
    // 240 frames due.
    uint64_t target = static_cast<uint64_t>(elapsed) * m_samplerate / 1000000;
    while (due < target && !m_stop) {
      // A late wake-up is caught up in chunks of at most a tenth of a second: 12000 due frames go
      // as 4800, 4800 and 2400.
      size_t n = static_cast<size_t>(std::min<uint64_t>(target - due, chunkMax));
      // Unlocked because push() locks again and a device read may block, which would hold up
      // read() and shutdown().
      lock.unlock();
      // A source that has run dry adds nothing, but time goes on.
      size_t got = m_source->read(chunk.data(), n);
      push(chunk.data(), got);
      lock.lock();
      due += n;
    }
    m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stop; });
  }
}

// Units are frames, so the buffer needs 4 bytes for each. With zero units it may be null, and the
// call just reports the current stream time.
int32_t Capture::read(uint64_t units, void* buffer, int32_t* first, int64_t* second) {
  if (!m_thread.joinable())
    return kWrongState;
  if (units > 0 && !buffer)
    return kInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The last bound keeps the count within the int32_t result.
  uint64_t n = std::min<uint64_t>({units, m_written - m_read, 0x7fffffffu});
  size_t cap = m_ring.size();
  auto* out = static_cast<uint32_t*>(buffer);
  for (uint64_t i = 0; i < n; i++) out[i] = m_ring[(m_read + i) % cap];
  // The stream time of the first frame handed out, from its index.
  int64_t time = static_cast<int64_t>(m_read * 1000000 / m_samplerate);
  // Advanced only after the time is taken, which must belong to the first frame returned.
  m_read += n;
  if (first)
    *first = static_cast<int32_t>(n);
  if (second)
    *second = time;
  return kOk;
}

void Capture::shutdown() {
  {
    // Setting the flag under the mutex keeps run() from missing the wake-up between its check and
    // its wait.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable())
    m_thread.join();
  // Only after the join, since run() reads from the source without the lock.
  m_source.reset();
}

}  // namespace kqref
