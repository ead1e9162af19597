// Pictures inside the library: I420 images in the JPEG (JFIF) colour space,
// that is full-range BT.601, the one the encoder writes; the JPEG codec; the
// conversions into that space; base64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"

namespace kqref {

struct Yuv {
  uint8_t y, u, v;
};

// Full-range BT.601, as JFIF defines it.
Yuv jpegYuv(Rgb c);

// Planes that belong to someone else, 4:2:0.
struct PlanesView {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int yStride, uStride, vStride;
  int width, height;
};

class I420 {
 public:
  void allocate(int width, int height);
  void fill(Yuv c);
  void copyFrom(const I420& other);
  PlanesView view() const { return {y, u, v, yStride, uvStride, uvStride, width, height}; }
  bool empty() const { return width == 0; }
  size_t frameBytes() const;

  int width = 0, height = 0;
  int yStride = 0, uvStride = 0;
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;

 private:
  std::vector<uint8_t> m_storage;
};

inline int chromaSize(int n) {
  return (n + 1) / 2;
}

enum class YuvSpace { Jpeg, BT601, BT709, BT2020 };
// "JPEG" (full-range BT.601), "BT601", "BT709", "BT2020" (limited range);
// an empty text or "undefined" means BT709.
bool parseYuvSpace(std::string_view name, YuvSpace& out);
// Planes of the given space into JPEG-space planes of the same size.
void convertToJpegSpace(const PlanesView& src, YuvSpace space, I420& out);
// RGBA bytes (R, G, B, A in memory) into a JPEG-space image.
void rgbaToJpegSpace(const uint8_t* rgba, int stride, int width, int height, I420& out);

class JpegCodec {
 public:
  JpegCodec();
  ~JpegCodec();
  JpegCodec(const JpegCodec&) = delete;
  JpegCodec& operator=(const JpegCodec&) = delete;

  // Returns kOk, or kBadData with a message.
  int32_t decode(const uint8_t* data, size_t size, I420& out, std::string& error);
  // Encodes 4:2:0; the bytes stay valid until the next encode.
  int32_t encode(const I420& image, int quality, const uint8_t** data, size_t* size);

 private:
  void* m_decoder;
  void* m_encoder;
  std::vector<uint8_t> m_buffer;
};

// True when the bytes start with the JPEG start marker and end, exactly at
// `size`, with its end marker.
bool looksLikeWholeJpeg(const uint8_t* data, size_t size);

size_t base64Size(size_t n);
// Writes base64Size(n) characters.
void base64Encode(const uint8_t* in, size_t n, char* out);
bool base64Decode(std::string_view in, std::vector<uint8_t>& out);

}  // namespace kqref
