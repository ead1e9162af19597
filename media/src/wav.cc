/*
 * Converts between WAV files and 16-bit samples. The writer puts down a 44-byte header at once,
 * appends samples behind it while counting frames, and rewrites the header from that count on
 * close. The reader walks the chunks up to the sample data, keeping the format and the data's
 * offset, and then turns stored samples into 16-bit stereo piece by piece. Its read method relies
 * on a successful open, since the frame size comes from the fmt chunk.
 */
#include "wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files.h"

namespace kqref {
namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p + 2, v >> 16);
}
uint32_t get16(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8);
}
uint32_t get32(const uint8_t* p) {
  return get16(p) | (get16(p + 2) << 16);
}

// Clamping first keeps the result in range: 1.0 gives 32767, -1.0 gives -32767, and 2.0 is treated
// as 1.0.
int16_t fromFloat(double v) {
  v = std::max(-1.0, std::min(1.0, v));
  return static_cast<int16_t>(std::lround(v * 32767.0));
}

}  // namespace

bool WavWriter::open(const std::string& path) {
  m_file = openFile(path, "wb");
  return m_file && writeHeader();
}

void WavWriter::setFormat(int samplerate, int channels) {
  m_samplerate = samplerate;
  m_channels = channels;
}

// Runs twice per file, from open with no frames counted and from close with the final count. The
// closing seek to the end makes samples follow the header.
bool WavWriter::writeHeader() {
  int channels = m_channels > 0 ? m_channels : 2;
  int rate = m_samplerate > 0 ? m_samplerate : 48000;
  uint64_t data = m_frames * channels * 2;
  // The cap leaves room for the 36 header bytes added below: 0xffffffd3 + 36 = 0xfffffff7 still
  // fits in 32 bits.
  uint32_t data32 = data > 0xffffffd3u ? 0xffffffd3u : static_cast<uint32_t>(data);
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data32);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, channels);
  put32(h + 24, rate);
  put32(h + 28, rate * channels * 2);
  put16(h + 32, channels * 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data32);
  return std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, m_file) == 44 &&
         std::fseek(m_file, 0, SEEK_END) == 0;
}

// Needs setFormat first, because m_channels scales the sample count: 100 stereo frames are 200
// samples. Frames of a failed write are not counted.
bool WavWriter::write(const int16_t* samples, uint64_t frames) {
  size_t count = static_cast<size_t>(frames * m_channels);
  // WAV is little-endian, as is every machine this library builds for.
  if (std::fwrite(samples, sizeof(int16_t), count, m_file) != count)
    return false;
  m_frames += frames;
  return true;
}

bool WavWriter::close() {
  if (!m_file)
    return true;
  bool ok = writeHeader();
  // fclose stands before the && so that the file is closed even when the header could not be
  // written.
  ok = std::fclose(m_file) == 0 && ok;
  m_file = nullptr;
  return ok;
}

WavReader::~WavReader() {
  if (m_file)
    std::fclose(m_file);
}

std::string WavReader::open(const std::string& path) {
  m_file = openFile(path, "rb");
  if (!m_file)
    return "cannot open " + path;
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, m_file) != 12 || std::memcmp(riff, "RIFF", 4) ||
      std::memcmp(riff + 8, "WAVE", 4))
    return path + " is not a WAV file";
  bool haveFormat = false;
  uint8_t chunk[8];
  while (std::fread(chunk, 1, 8, m_file) == 8) {
    uint32_t size = get32(chunk + 4);
    if (!std::memcmp(chunk, "fmt ", 4)) {
      // At least 16 bytes are allocated, but a chunk shorter than that is refused, as the fields
      // read below reach up to byte 15.
      std::vector<uint8_t> fmt(std::max<uint32_t>(size, 16));
      if (size < 16 || std::fread(fmt.data(), 1, size, m_file) != size)
        return path + ": bad fmt chunk";
      uint32_t tag = get16(fmt.data());
      m_channels = static_cast<int>(get16(fmt.data() + 2));
      m_samplerate = static_cast<int>(get32(fmt.data() + 4));
      m_bits = static_cast<int>(get16(fmt.data() + 14));
      // The size test guards the read of bytes 24 and 25, which a plain 16-byte chunk does not
      // have.
      if (tag == 0xFFFE && size >= 26)
        tag = get16(fmt.data() + 24);  // the extensible format's sub-format
      m_float = tag == 3;
      if (tag != 1 && tag != 3)
        return path + ": only PCM and float WAV files are read";
      if (m_channels < 1 || m_samplerate < 1000 || m_samplerate > 384000)
        return path + ": unsupported channel count or sample rate";
      if (m_float ? (m_bits != 32 && m_bits != 64)
                  : (m_bits != 8 && m_bits != 16 && m_bits != 24 && m_bits != 32))
        return path + ": unsupported sample size";
      haveFormat = true;
      // Chunks are padded to an even length, so an odd one has one more byte to skip before the
      // next chunk header.
      if (size & 1)
        std::fseek(m_file, 1, SEEK_CUR);
    } else if (!std::memcmp(chunk, "data", 4)) {
      if (!haveFormat)
        return path + ": data before fmt";
      m_dataStart = std::ftell(m_file);
      // The division drops an incomplete last frame: 1002 bytes of 16-bit stereo, at 4 bytes a
      // frame, give 250 frames.
      m_dataFrames = size / (static_cast<uint32_t>(m_channels) * (m_bits / 8));
      return "";
    } else {
      std::fseek(m_file, static_cast<long>(size + (size & 1)), SEEK_CUR);
    }
  }
  return path + ": no data chunk";
}

size_t WavReader::readStereo16(int16_t* out, size_t frames, bool loop) {
  const size_t bytesPerSample = static_cast<size_t>(m_bits / 8);
  const size_t frameBytes = bytesPerSample * m_channels;
  std::vector<uint8_t> raw;
  size_t done = 0;
  while (done < frames && m_dataFrames > 0) {
    if (m_position >= m_dataFrames) {
      if (!loop)
        break;
      m_position = 0;
      std::fseek(m_file, m_dataStart, SEEK_SET);
    }
    // Bounded by the frames left in the data chunk, so chunks stored after it are never read as
    // sound.
    size_t n = static_cast<size_t>(std::min<uint64_t>(frames - done, m_dataFrames - m_position));
    raw.resize(n * frameBytes);
    size_t got = std::fread(raw.data(), frameBytes, n, m_file);
    // Lowering the frame count to the position makes the next pass rewind or stop. If nothing was
    // ever read the count becomes 0, which ends the loop even when looping was asked for.
    if (got == 0) {
      m_dataFrames = m_position;  // a file shorter than its header says
      continue;
    }
    for (size_t i = 0; i < got; i++) {
      const uint8_t* f = raw.data() + i * frameBytes;
      for (int c = 0; c < 2; c++) {
        const uint8_t* s = f + bytesPerSample * (c < m_channels ? c : 0);
        int16_t v;
        if (m_float && m_bits == 32) {
          float x;
          std::memcpy(&x, s, 4);
          v = fromFloat(x);
        } else if (m_float) {
          double x;
          std::memcpy(&x, s, 8);
          v = fromFloat(x);
        } else if (m_bits == 8) {
          // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
          // 32512.
          v = static_cast<int16_t>((s[0] - 128) << 8);
        } else {
          // The top 16 bits of a 16-, 24- or 32-bit sample.
          v = static_cast<int16_t>(get16(s + bytesPerSample - 2));
        }
        out[2 * (done + i) + c] = v;
      }
    }
    done += got;
    m_position += got;
  }
  return done;
}

}  // namespace kqref
