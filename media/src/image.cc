/*
 * Converts pictures between JPEG, RGBA and 4:2:0 planes, and bytes to and from base64. Planes in
 * another colour space pass through a small ARGB strip, while a JPEG that is neither 4:2:0 nor
 * grey passes through a whole BGRA picture. The conversions and the decoder size their output
 * image themselves, so one image can serve frame after frame. The codec likewise keeps its encode
 * buffer between calls.
 */
#include "image.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"
#include "status.h"

namespace kqref {

Yuv jpegYuv(Rgb c) {
  auto clamp = [](double v) {
    // The clamp is needed even for valid colours: pure blue gives u = 128 + 0.5 * 255 = 255.5,
    // which rounds to 256 and would wrap to 0 in a byte.
    return static_cast<uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
  };
  double r = c.r, g = c.g, b = c.b;
  return {clamp(0.299 * r + 0.587 * g + 0.114 * b),
          clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
          clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
}

// Lays Y, U and V without gaps in one block; 5x3 gives strides 5 and 3 and 15 + 6 + 6 = 27 bytes.
// The resize may move the block, so plane pointers and views taken earlier must not be used
// afterwards. Old pixels are not cleared.
void I420::allocate(int w, int h) {
  width = w;
  height = h;
  yStride = w;
  uvStride = chromaSize(w);
  size_t ySize = static_cast<size_t>(yStride) * h;
  size_t cSize = static_cast<size_t>(uvStride) * chromaSize(h);
  m_storage.resize(ySize + 2 * cSize);
  y = m_storage.data();
  u = y + ySize;
  v = u + cSize;
}

size_t I420::frameBytes() const {
  return static_cast<size_t>(width) * height +
         2 * static_cast<size_t>(chromaSize(width)) * chromaSize(height);
}

void I420::fill(Yuv c) {
  size_t ySize = static_cast<size_t>(yStride) * height;
  size_t cSize = static_cast<size_t>(uvStride) * chromaSize(height);
  std::memset(y, c.y, ySize);
  std::memset(u, c.u, cSize);
  std::memset(v, c.v, cSize);
}

// A single copy covers all three planes because allocate() packs every image of the same size
// alike.
void I420::copyFrom(const I420& other) {
  if (width != other.width || height != other.height)
    allocate(other.width, other.height);
  std::memcpy(y, other.y, frameBytes());
}

// Names match exactly, case included; an unknown one leaves `out` untouched.
bool parseYuvSpace(std::string_view name, YuvSpace& out) {
  if (name.empty() || name == "undefined" || name == "BT709")
    out = YuvSpace::BT709;
  else if (name == "JPEG")
    out = YuvSpace::Jpeg;
  else if (name == "BT601")
    out = YuvSpace::BT601;
  else if (name == "BT2020")
    out = YuvSpace::BT2020;
  else
    return false;
  return true;
}

namespace {

// Rows per pass through the ARGB buffer: small enough to stay in the cache,
// even so that the chroma rows line up.
constexpr int kStripRows = 16;

using ToArgb = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int,
                       int, int);

ToArgb toArgbOf(YuvSpace space) {
  switch (space) {
    case YuvSpace::BT601:
      return libyuv::I420ToARGB;
    case YuvSpace::BT2020:
      return libyuv::U420ToARGB;
    case YuvSpace::Jpeg:
      return libyuv::J420ToARGB;
    case YuvSpace::BT709:
    default:
      return libyuv::H420ToARGB;
  }
}

}  // namespace

void convertToJpegSpace(const PlanesView& src, YuvSpace space, I420& out) {
  out.allocate(src.width, src.height);
  // Planes already in the target space are only copied, which spares them the rounding of a trip
  // through RGB.
  if (space == YuvSpace::Jpeg) {
    libyuv::I420Copy(src.y, src.yStride, src.u, src.uStride, src.v, src.vStride, out.y, out.yStride,
                     out.u, out.uvStride, out.v, out.uvStride, src.width, src.height);
    return;
  }
  ToArgb toArgb = toArgbOf(space);
  int argbStride = src.width * 4;
  std::vector<uint8_t> argb(static_cast<size_t>(argbStride) * kStripRows);
  // Each strip starts on an even row, so row / 2 is exactly its first chroma row, and only the
  // last strip can have an odd number of rows. A height of 1080 makes 67 strips of 16 rows and one
  // of 8.
  for (int row = 0; row < src.height; row += kStripRows) {
    int rows = std::min(kStripRows, src.height - row);
    int c = row / 2;
    toArgb(src.y + static_cast<size_t>(row) * src.yStride, src.yStride,
           src.u + static_cast<size_t>(c) * src.uStride, src.uStride,
           src.v + static_cast<size_t>(c) * src.vStride, src.vStride, argb.data(), argbStride,
           src.width, rows);
    libyuv::ARGBToJ420(argb.data(), argbStride, out.y + static_cast<size_t>(row) * out.yStride,
                       out.yStride, out.u + static_cast<size_t>(c) * out.uvStride, out.uvStride,
                       out.v + static_cast<size_t>(c) * out.uvStride, out.uvStride, src.width,
                       rows);
  }
}

void rgbaToJpegSpace(const uint8_t* rgba, int stride, int width, int height, I420& out) {
  out.allocate(width, height);
  // libyuv names formats by the order within a little-endian word, so its
  // "ABGR" is R, G, B, A in memory.
  libyuv::ABGRToJ420(rgba, stride, out.y, out.yStride, out.u, out.uvStride, out.v, out.uvStride,
                     width, height);
}

JpegCodec::JpegCodec() : m_decoder(tjInitDecompress()), m_encoder(tjInitCompress()) {}

JpegCodec::~JpegCodec() {
  if (m_decoder)
    tjDestroy(m_decoder);
  if (m_encoder)
    tjDestroy(m_encoder);
}

int32_t JpegCodec::decode(const uint8_t* data, size_t size, I420& out, std::string& error) {
  if (!m_decoder || !data || size == 0 || size > 0x7fffffffu) {
    error = "no JPEG data";
    return kBadData;
  }
  int width = 0, height = 0, subsamp = 0, colourspace = 0;
  auto* bytes = const_cast<unsigned char*>(data);
  auto length = static_cast<unsigned long>(size);
  // Only the header is read here, so the size can be bounded before any memory is allocated for
  // the picture.
  if (tjDecompressHeader3(m_decoder, bytes, length, &width, &height, &subsamp, &colourspace) != 0) {
    error = std::string("not a JPEG: ") + tjGetErrorStr2(m_decoder);
    return kBadData;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    error = "JPEG size out of range";
    return kBadData;
  }
  out.allocate(width, height);
  int strides[3] = {out.yStride, out.uvStride, out.uvStride};
  // This layout matches I420, so the decoder writes straight into the planes and no colour
  // conversion takes place.
  if (colourspace == TJCS_YCbCr && subsamp == TJSAMP_420) {
    unsigned char* planes[3] = {out.y, out.u, out.v};
    if (tjDecompressToYUVPlanes(m_decoder, bytes, length, planes, width, strides, height, 0) != 0) {
      error = std::string("JPEG decoding failed: ") + tjGetErrorStr2(m_decoder);
      return kBadData;
    }
    return kOk;
  }
  if (colourspace == TJCS_GRAY) {
    // A grey JPEG has no chroma to decode; both chroma planes get 128, the neutral value.
    unsigned char* planes[3] = {out.y, nullptr, nullptr};
    if (tjDecompressToYUVPlanes(m_decoder, bytes, length, planes, width, strides, height, 0) != 0) {
      error = std::string("JPEG decoding failed: ") + tjGetErrorStr2(m_decoder);
      return kBadData;
    }
    size_t cSize = static_cast<size_t>(out.uvStride) * chromaSize(height);
    std::memset(out.u, 128, cSize);
    std::memset(out.v, 128, cSize);
    return kOk;
  }
  // Other subsamplings go through BGRA, libyuv's ARGB.
  std::vector<uint8_t> argb(static_cast<size_t>(width) * 4 * height);
  if (tjDecompress2(m_decoder, bytes, length, argb.data(), width, width * 4, height, TJPF_BGRA,
                    0) != 0) {
    error = std::string("JPEG decoding failed: ") + tjGetErrorStr2(m_decoder);
    return kBadData;
  }
  libyuv::ARGBToJ420(argb.data(), width * 4, out.y, out.yStride, out.u, out.uvStride, out.v,
                     out.uvStride, width, height);
  return kOk;
}

int32_t JpegCodec::encode(const I420& image, int quality, const uint8_t** data, size_t* size) {
  if (!m_encoder || image.empty())
    return kInvalidArgument;
  // The largest size that this picture can compress to. TJFLAG_NOREALLOC forbids the encoder to
  // replace the buffer, so it must be that large beforehand. It grows but never shrinks.
  size_t bound = tjBufSize(image.width, image.height, TJSAMP_420);
  if (m_buffer.size() < bound)
    m_buffer.resize(bound);
  const unsigned char* planes[3] = {image.y, image.u, image.v};
  int strides[3] = {image.yStride, image.uvStride, image.uvStride};
  unsigned char* out = m_buffer.data();
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  unsigned long length = static_cast<unsigned long>(m_buffer.size());
  if (tjCompressFromYUVPlanes(m_encoder, planes, image.width, strides, image.height, TJSAMP_420,
                              &out, &length, quality, TJFLAG_NOREALLOC) != 0)
    return kBadData;
  *data = out;
  *size = length;
  return kOk;
}

// Looks at the two ends only; what lies between is left to the decoder. A single byte after the
// end marker makes the test fail.
bool looksLikeWholeJpeg(const uint8_t* data, size_t size) {
  return data && size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[size - 2] == 0xFF &&
         data[size - 1] == 0xD9;
}

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Each group of three bytes, the last perhaps incomplete, takes four characters: 3 bytes need 4,
// and 4 bytes need 8. No terminating null is counted.
size_t base64Size(size_t n) {
  return (n + 2) / 3 * 4;
}

void base64Encode(const uint8_t* in, size_t n, char* out) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes make one 24-bit word, which is read out as four 6-bit indexes from the top.
    uint32_t w = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[0] = kAlphabet[w >> 18];
    out[1] = kAlphabet[(w >> 12) & 63];
    out[2] = kAlphabet[(w >> 6) & 63];
    out[3] = kAlphabet[w & 63];
    out += 4;
  }
  // One byte left over gives two characters and "==", two give three characters and "=". The byte
  // 77 ("M") becomes indexes 19 and 16, that is "TQ==".
  if (i < n) {
    uint32_t w = uint32_t{in[i]} << 16;
    if (i + 1 < n)
      w |= uint32_t{in[i + 1]} << 8;
    out[0] = kAlphabet[w >> 18];
    out[1] = kAlphabet[(w >> 12) & 63];
    out[2] = i + 1 < n ? kAlphabet[(w >> 6) & 63] : '=';
    out[3] = '=';
  }
}

// Skips spaces and line breaks and accepts missing padding, but refuses other foreign characters
// and any data after a "=". On failure `out` may hold the bytes decoded so far.
bool base64Decode(std::string_view in, std::vector<uint8_t>& out) {
  int8_t table[256];
  std::memset(table, -1, sizeof table);
  for (int i = 0; i < 64; i++) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  out.clear();
  out.reserve(in.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t padding = 0;
  for (char ch : in) {
    if (ch == '=') {
      padding++;
      continue;
    }
    if (ch == '\r' || ch == '\n' || ch == ' ')
      continue;
    int8_t v = table[static_cast<uint8_t>(ch)];
    if (v < 0 || padding)
      return false;
    // Only the lowest `bits` bits are still pending; older ones fall off the top or are dropped by
    // the cast to a byte. For "TQ", 19 * 64 + 16 = 1232 with 12 bits pending, so 1232 >> 4 gives
    // 77 and the 4 bits left over are ignored.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return padding <= 2;
}

}  // namespace kqref
