// ALSA capture devices: those that ALSA's hints name for input, and "null",
// which works on any machine. A device that delivers faster than real time
// (as "null" does) is held to real time by the capture thread, which asks
// only for the frames that are due.
#include <alsa/asoundlib.h>

#include <cstring>

#include "capture.h"

namespace kqref {
namespace {

constexpr int kRate = 48000;

class AlsaSource : public CaptureSource {
 public:
  explicit AlsaSource(snd_pcm_t* pcm) : m_pcm(pcm) {}
  ~AlsaSource() override { snd_pcm_close(m_pcm); }
  int samplerate() const override { return kRate; }
  size_t read(int16_t* out, size_t frames) override {
    // "null" hands back the buffer untouched: it should read as silence.
    std::memset(out, 0, frames * 4);
    size_t done = 0;
    int retries = 0;
    while (done < frames) {
      snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, out + 2 * done, frames - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n == 0 || snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0 || ++retries > 3)
        break;
    }
    return done;
  }

 private:
  snd_pcm_t* m_pcm;
};

}  // namespace

std::vector<std::string> alsaCaptureDevices() {
  std::vector<std::string> names{"null"};
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0)
    return names;
  for (void** h = hints; *h; h++) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* io = snd_device_name_get_hint(*h, "IOID");
    // No IOID means both directions.
    if (name && (!io || std::strcmp(io, "Input") == 0) && std::strcmp(name, "null") != 0)
      names.emplace_back(name);
    std::free(name);
    std::free(io);
  }
  snd_device_name_free_hint(hints);
  return names;
}

std::unique_ptr<CaptureSource> openAlsaSource(const std::string& name, std::string& error) {
  snd_pcm_t* pcm = nullptr;
  int e = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, 0);
  if (e < 0) {
    error = "ALSA cannot open " + name + ": " + snd_strerror(e);
    return nullptr;
  }
  e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kRate, 1,
                         100000);
  if (e < 0) {
    error = "ALSA cannot set 16-bit stereo at 48000 Hz on " + name + ": " + snd_strerror(e);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaSource>(pcm);
}

const SystemDevices* systemDevices() {
  static const SystemDevices alsa{"alsa", &Settings::alsa, alsaCaptureDevices, openAlsaSource};
  return &alsa;
}

}  // namespace kqref
