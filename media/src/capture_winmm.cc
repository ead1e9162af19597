// Windows capture devices through winmm's waveIn: every device that
// waveInGetDevCaps names, by its product name (a name that repeats gets
// " #2", " #3", ... in device order), opened as 16-bit stereo at 48000 Hz.
// The driver fills a ring of small buffers; read() takes the frames of the
// filled ones in order and hands each buffer back at once.
// mmsystem.h needs windows.h's types first.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "capture.h"

namespace kqref {
namespace {

constexpr int kRate = 48000;
constexpr DWORD kBufferFrames = kRate / 50;  // 20 ms
constexpr int kBuffers = 16;
// How long read() waits for the driver before it reports what it has.
constexpr DWORD kWaitMs = 200;

std::string utf8(const wchar_t* text) {
  int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1)
    return std::string();
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), count, nullptr, nullptr);
  out.resize(static_cast<size_t>(count) - 1);
  return out;
}

// The names of the devices, indexed by device number.
std::vector<std::string> deviceNames() {
  std::vector<std::string> names;
  std::map<std::string, int> seen;
  UINT count = waveInGetNumDevs();
  for (UINT id = 0; id < count; id++) {
    WAVEINCAPSW caps{};
    std::string name;
    if (waveInGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
      name = utf8(caps.szPname);
    if (name.empty())
      name = "device";
    int n = ++seen[name];
    names.push_back(n == 1 ? name : name + " #" + std::to_string(n));
  }
  return names;
}

std::string mmError(MMRESULT r) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (waveInGetErrorTextW(r, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0])
    return utf8(text);
  return "error " + std::to_string(r);
}

class WaveInSource : public CaptureSource {
 public:
  ~WaveInSource() override {
    if (m_in) {
      waveInReset(m_in);
      for (WAVEHDR& h : m_headers) {
        if (h.dwFlags & WHDR_PREPARED)
          waveInUnprepareHeader(m_in, &h, sizeof h);
      }
      waveInClose(m_in);
    }
    if (m_event)
      CloseHandle(m_event);
  }

  std::string open(UINT id) {
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_event)
      return "cannot create an event";
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    MMRESULT r =
        waveInOpen(&m_in, id, &format, reinterpret_cast<DWORD_PTR>(m_event), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
      m_in = nullptr;
      return "waveIn cannot open 16-bit stereo at 48000 Hz: " + mmError(r);
    }
    m_data.assign(static_cast<size_t>(kBuffers) * kBufferFrames * 2, 0);
    m_headers.assign(kBuffers, WAVEHDR{});
    for (int i = 0; i < kBuffers; i++) {
      WAVEHDR& h = m_headers[i];
      h.lpData =
          reinterpret_cast<LPSTR>(m_data.data() + static_cast<size_t>(i) * kBufferFrames * 2);
      h.dwBufferLength = kBufferFrames * 4;
      r = waveInPrepareHeader(m_in, &h, sizeof h);
      if (r == MMSYSERR_NOERROR)
        r = waveInAddBuffer(m_in, &h, sizeof h);
      if (r != MMSYSERR_NOERROR)
        return "waveIn cannot queue its buffers: " + mmError(r);
    }
    r = waveInStart(m_in);
    if (r != MMSYSERR_NOERROR)
      return "waveIn cannot start: " + mmError(r);
    return std::string();
  }

  int samplerate() const override { return kRate; }

  size_t read(int16_t* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      WAVEHDR& h = m_headers[m_next];
      if (!(h.dwFlags & WHDR_DONE)) {
        // Nothing filled yet: wait for the driver, or give up for now and
        // report what has come.
        if (WaitForSingleObject(m_event, kWaitMs) != WAIT_OBJECT_0 && !(h.dwFlags & WHDR_DONE))
          break;
        continue;
      }
      size_t available = h.dwBytesRecorded / 4 - m_offset;
      size_t n = std::min(available, frames - done);
      std::memcpy(out + 2 * done, h.lpData + m_offset * 4, n * 4);
      done += n;
      m_offset += n;
      if (m_offset * 4 >= h.dwBytesRecorded) {
        // The whole buffer is read: back to the driver.
        m_offset = 0;
        h.dwFlags &= ~WHDR_DONE;
        h.dwBytesRecorded = 0;
        waveInAddBuffer(m_in, &h, sizeof h);
        m_next = (m_next + 1) % m_headers.size();
      }
    }
    return done;
  }

 private:
  HWAVEIN m_in = nullptr;
  HANDLE m_event = nullptr;
  std::vector<int16_t> m_data;
  std::vector<WAVEHDR> m_headers;
  size_t m_next = 0;    // the buffer that the driver fills first
  size_t m_offset = 0;  // frames of it already read
};

std::unique_ptr<CaptureSource> openWaveIn(const std::string& device, std::string& error) {
  std::vector<std::string> names = deviceNames();
  auto it = std::find(names.begin(), names.end(), device);
  if (it == names.end()) {
    error = "waveIn has no device " + device;
    return nullptr;
  }
  auto source = std::make_unique<WaveInSource>();
  error = source->open(static_cast<UINT>(it - names.begin()));
  if (!error.empty()) {
    error = device + ": " + error;
    return nullptr;
  }
  return source;
}

}  // namespace

const SystemDevices* systemDevices() {
  static const SystemDevices wavein{"wavein", &Settings::wavein, deviceNames, openWaveIn};
  return &wavein;
}

}  // namespace kqref
