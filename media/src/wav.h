// WAV files: a writer of 16-bit PCM whose header is made right when the file
// is closed, and a reader of the common PCM and float formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kqref {

class WavWriter {
 public:
  ~WavWriter() { close(); }
  // Opens the file and reserves the header; the format may come later.
  bool open(const std::string& path);
  bool isOpen() const { return m_file != nullptr; }
  bool hasFormat() const { return m_channels > 0; }
  void setFormat(int samplerate, int channels);
  int samplerate() const { return m_samplerate; }
  int channels() const { return m_channels; }
  bool write(const int16_t* samples, uint64_t frames);
  uint64_t frames() const { return m_frames; }
  // Writes the final header and closes; a file without format gets
  // 48000 Hz stereo. Returns false when writing failed.
  bool close();

 private:
  bool writeHeader();
  std::FILE* m_file = nullptr;
  int m_samplerate = 0, m_channels = 0;
  uint64_t m_frames = 0;
};

class WavReader {
 public:
  ~WavReader();
  // Returns an empty text on success, else what is wrong.
  std::string open(const std::string& path);
  int samplerate() const { return m_samplerate; }
  int channels() const { return m_channels; }
  // Reads up to `frames` frames as 16-bit stereo (mono doubled, channels
  // beyond two dropped); returns how many came. At the end, loops if asked.
  size_t readStereo16(int16_t* out, size_t frames, bool loop);

 private:
  std::FILE* m_file = nullptr;
  int m_samplerate = 0, m_channels = 0, m_bits = 0;
  bool m_float = false;
  long m_dataStart = 0;
  uint64_t m_dataFrames = 0, m_position = 0;
};

}  // namespace kqref
