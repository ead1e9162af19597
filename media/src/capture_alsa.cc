// ALSA capture devices: those that ALSA's hints name for input, and "null",
// which works on any machine. A device that delivers faster than real time
// (as "null" does) is held to real time by the capture thread, which asks
// only for the frames that are due.
//
// libasound is loaded when first needed, not linked: the library then loads
// on a machine without ALSA and simply offers no ALSA devices there.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstring>

#include "capture.h"

namespace kqref {
namespace {

constexpr int kRate = 48000;
constexpr const char* kAlsaLibrary = "libasound.so.2";

// The ALSA functions this backend calls, from the loaded libasound.
struct Alsa {
  decltype(&snd_device_name_hint) deviceNameHint;
  decltype(&snd_device_name_get_hint) deviceNameGetHint;
  decltype(&snd_device_name_free_hint) deviceNameFreeHint;
  decltype(&snd_pcm_open) pcmOpen;
  decltype(&snd_pcm_set_params) pcmSetParams;
  decltype(&snd_pcm_readi) pcmReadi;
  decltype(&snd_pcm_recover) pcmRecover;
  decltype(&snd_pcm_close) pcmClose;
  decltype(&snd_strerror) strerror;
};

template <typename F>
bool bind(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  return slot != nullptr;
}

// Loads libasound once; null when it is missing or lacks a function, with the
// reason in `why`. It stays loaded: ALSA keeps global configuration that its
// own atexit handlers tear down.
const Alsa* loadAlsa(std::string& why) {
  static std::string failure;
  static const Alsa* alsa = []() -> const Alsa* {
    void* lib = dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      failure = e ? e : kAlsaLibrary;
      return nullptr;
    }
    static Alsa a;
    bool ok =
        bind(lib, "snd_device_name_hint", a.deviceNameHint) &&
        bind(lib, "snd_device_name_get_hint", a.deviceNameGetHint) &&
        bind(lib, "snd_device_name_free_hint", a.deviceNameFreeHint) &&
        bind(lib, "snd_pcm_open", a.pcmOpen) && bind(lib, "snd_pcm_set_params", a.pcmSetParams) &&
        bind(lib, "snd_pcm_readi", a.pcmReadi) && bind(lib, "snd_pcm_recover", a.pcmRecover) &&
        bind(lib, "snd_pcm_close", a.pcmClose) && bind(lib, "snd_strerror", a.strerror);
    if (!ok) {
      failure = std::string(kAlsaLibrary) + " lacks a function that capture needs";
      dlclose(lib);
      return nullptr;
    }
    return &a;
  }();
  if (!alsa)
    why = failure;
  return alsa;
}

class AlsaSource : public CaptureSource {
 public:
  AlsaSource(const Alsa& alsa, snd_pcm_t* pcm) : m_alsa(alsa), m_pcm(pcm) {}
  ~AlsaSource() override { m_alsa.pcmClose(m_pcm); }
  int samplerate() const override { return kRate; }
  size_t read(int16_t* out, size_t frames) override {
    // "null" hands back the buffer untouched: it should read as silence.
    std::memset(out, 0, frames * 4);
    size_t done = 0;
    int retries = 0;
    while (done < frames) {
      snd_pcm_sframes_t n = m_alsa.pcmReadi(m_pcm, out + 2 * done, frames - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n == 0 || m_alsa.pcmRecover(m_pcm, static_cast<int>(n), 1) < 0 || ++retries > 3)
        break;
    }
    return done;
  }

 private:
  const Alsa& m_alsa;
  snd_pcm_t* m_pcm;
};

}  // namespace

std::vector<std::string> alsaCaptureDevices() {
  std::string why;
  const Alsa* alsa = loadAlsa(why);
  if (!alsa)
    return {};
  std::vector<std::string> names{"null"};
  void** hints = nullptr;
  if (alsa->deviceNameHint(-1, "pcm", &hints) < 0)
    return names;
  for (void** h = hints; *h; h++) {
    char* name = alsa->deviceNameGetHint(*h, "NAME");
    char* io = alsa->deviceNameGetHint(*h, "IOID");
    // No IOID means both directions.
    if (name && (!io || std::strcmp(io, "Input") == 0) && std::strcmp(name, "null") != 0)
      names.emplace_back(name);
    std::free(name);
    std::free(io);
  }
  alsa->deviceNameFreeHint(hints);
  return names;
}

std::unique_ptr<CaptureSource> openAlsaSource(const std::string& name, std::string& error) {
  const Alsa* alsa = loadAlsa(error);
  if (!alsa)
    return nullptr;
  snd_pcm_t* pcm = nullptr;
  int e = alsa->pcmOpen(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, 0);
  if (e < 0) {
    error = "ALSA cannot open " + name + ": " + alsa->strerror(e);
    return nullptr;
  }
  e = alsa->pcmSetParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kRate, 1,
                         100000);
  if (e < 0) {
    error = "ALSA cannot set 16-bit stereo at 48000 Hz on " + name + ": " + alsa->strerror(e);
    alsa->pcmClose(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaSource>(*alsa, pcm);
}

const SystemDevices* systemDevices() {
  static const SystemDevices alsa{"alsa", &Settings::alsa, alsaCaptureDevices, openAlsaSource};
  return &alsa;
}

}  // namespace kqref
