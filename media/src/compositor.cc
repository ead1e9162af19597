/*
 * Paints pictures, raw planes and flat colours onto an I420 canvas and hands the result out as a
 * JPEG data URL. drawLayer works out a record's placement, has resolveSource turn its source into
 * planes or one colour, and ends in fillRect or drawScaled. setBackground and compose both paint
 * on m_work and swap it into m_base or m_canvas only on success, so a failed call leaves the
 * earlier picture in place. picture() encodes m_canvas once and reuses the text until compose
 * succeeds again. init has to succeed first, because compose posts through m_events without
 * testing it.
 */
#include "compositor.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "config.h"
#include "files.h"
#include "libyuv/scale.h"
#include "status.h"

namespace kqref {
namespace {

// Longest side accepted for the canvas, for source planes and for a layer's target. The error
// texts below spell out 16384, and 256 for kMaxLayers, so they change together with the constants.
constexpr int kMaxSide = 16384;
constexpr size_t kMaxLayers = 256;
constexpr size_t kCacheEntries = 4;
// A clipped layer is scaled whole into scratch planes first; this bounds them.
constexpr int64_t kMaxClippedArea = int64_t{1} << 26;
constexpr std::string_view kDataUrlPrefix = "data:image/jpeg;base64,";

// Plain division rounds toward zero, which is the wrong way for layers that start left of or above
// the canvas: floorHalf(-3) is -((3 + 1) / 2) = -2, while -3 / 2 gives -1.
int floorHalf(int n) {
  return n >= 0 ? n / 2 : -((-n + 1) / 2);
}
// Rounds the end of a range upwards: ceilHalf(5) is 3 and ceilHalf(-3) is -1. Paired with
// floorHalf it gives the half-open range of chroma cells that a luma range touches.
int ceilHalf(int n) {
  return n >= 0 ? (n + 1) / 2 : -((-n) / 2);
}

// Fills the part of a rectangle that lies on the canvas.
void fillRect(I420& canvas, int x, int y, int w, int h, Yuv c) {
  // drawLayer has limited x to 65536 either way and w to 16384, so x + w stays within an int.
  int x0 = std::max(0, x), x1 = std::min(canvas.width, x + w);
  int y0 = std::max(0, y), y1 = std::min(canvas.height, y + h);
  // Past this test the widths are positive; a negative one would reach memset as a huge size_t.
  if (x0 >= x1 || y0 >= y1)
    return;
  for (int row = y0; row < y1; row++)
    std::memset(canvas.y + static_cast<size_t>(row) * canvas.yStride + x0, c.y, x1 - x0);
  // Odd edges round outwards: a fill from column 3 up to 6 colours chroma cells 1 and 2, and
  // column 2 shares the first of them.
  int cx0 = floorHalf(x0), cx1 = ceilHalf(x1), cy0 = floorHalf(y0), cy1 = ceilHalf(y1);
  for (int row = cy0; row < cy1; row++) {
    std::memset(canvas.u + static_cast<size_t>(row) * canvas.uvStride + cx0, c.u, cx1 - cx0);
    std::memset(canvas.v + static_cast<size_t>(row) * canvas.uvStride + cx0, c.v, cx1 - cx0);
  }
}

void copyRows(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int rows) {
  for (int r = 0; r < rows; r++)
    std::memcpy(dst + static_cast<size_t>(r) * dstStride, src + static_cast<size_t>(r) * srcStride,
                width);
}

}  // namespace

// A bad value makes the reader return its fallback and remember the error, so fields may already
// be set when finish() refuses the config. The object is then to be dropped, as create() in
// entries.cc does.
int32_t Compositor::init(KQEventCallback cb, void* user, std::string_view config,
                         std::string& error) {
  m_settings = currentSettings();
  Json j;
  if (!parseObject(config, j, error)) {
    error = "composition: " + error;
    return kBadConfig;
  }
  ConfigReader r(j, "composition");
  m_width = static_cast<int>(r.integer("width", 1280, 2, kMaxSide));
  m_height = static_cast<int>(r.integer("height", 720, 2, kMaxSide));
  m_backgroundColour = jpegYuv(r.colour("background", Rgb{0, 0, 0}));
  m_letterbox = jpegYuv(r.colour("letterbox", Rgb{0, 0, 0}));
  m_quality = static_cast<int>(r.integer("quality", 85, 1, 100));
  if (!r.finish()) {
    error = r.error();
    return kBadConfig;
  }
  // The base starts as the plain background colour, so compose works without any setBackground.
  m_base.allocate(m_width, m_height);
  m_base.fill(m_backgroundColour);
  m_events = std::make_unique<EventWorker>(cb, user);
  return kOk;
}

// m_events is still null after a failed init, and create() calls shutdown in that case too.
void Compositor::shutdown() {
  if (m_events)
    m_events->stop();
}

// Reports one failure twice, to the diagnostics and as an error event. The call argument is the
// exported function's name, which is what the host knows, not the method's.
void Compositor::fail(const char* call, int32_t status, const std::string& error) {
  diagnose(*m_settings, std::string(call) + ": " + error);
  if (m_events)
    m_events->post(kEventError, status, eventText({{"call", call}, {"error", error}}));
}

// Starts from the configured colour and not from m_base, so a new background replaces the old one
// instead of being drawn over it. m_canvas is left alone: picture() shows the change only after
// the next compose.
int32_t Compositor::setBackground(const KQLayerRecord& layer) {
  std::string error;
  m_work.allocate(m_width, m_height);
  m_work.fill(m_backgroundColour);
  int32_t status = drawLayer(m_work, layer, error);
  if (status != kOk) {
    fail("KQMediaCombineAddBackImg", status, error);
    return status;
  }
  std::swap(m_base, m_work);
  return kOk;
}

int32_t Compositor::compose(const KQLayerList& list) {
  size_t count = 0;
  // Two null pointers mean an empty list, which is valid and composes the background alone.
  if (list.first || list.last) {
    auto bytes =
        reinterpret_cast<const char*>(list.last) - reinterpret_cast<const char*>(list.first);
    // last points one past the final record. The sign is tested before the remainder, because
    // sizeof is unsigned and would turn a negative difference into a large positive one.
    if (!list.first || !list.last || bytes < 0 || bytes % sizeof(KQLayerRecord) != 0) {
      fail("KQMediaCombineProc", kInvalidArgument, "the layer list is not sound");
      return kInvalidArgument;
    }
    count = static_cast<size_t>(bytes) / sizeof(KQLayerRecord);
  }
  if (count > kMaxLayers) {
    fail("KQMediaCombineProc", kInvalidArgument, "more than 256 layers");
    return kInvalidArgument;
  }
  m_work.copyFrom(m_base);
  for (size_t i = 0; i < count; i++) {
    std::string error;
    int32_t status = drawLayer(m_work, list.first[i], error);
    if (status != kOk) {
      // The last composed canvas stays as it was.
      fail("KQMediaCombineProc", status, "layer " + std::to_string(i) + ": " + error);
      return status;
    }
  }
  // m_work now holds the previous canvas; the next copyFrom or fill replaces it.
  std::swap(m_canvas, m_work);
  m_pictureFresh = false;
  // Numbers start at 0, and a failed composition uses none up.
  uint64_t frame = m_frames++;
  m_events->post(
      kEventComposed, clampCount(frame),
      eventText({{"frame", frame}, {"layers", count}, {"width", m_width}, {"height", m_height}}));
  return kOk;
}

const KQLibString* Compositor::picture() {
  if (m_canvas.empty()) {
    m_picture.assign("");
    return m_picture.get();
  }
  if (!m_pictureFresh) {
    const uint8_t* jpeg = nullptr;
    size_t size = 0;
    // On failure m_pictureFresh stays false, so the next call tries to encode again.
    if (m_codec.encode(m_canvas, m_quality, &jpeg, &size) != kOk) {
      fail("KQMediaCombineGetJpg", kBadData, "JPEG encoding failed");
      m_picture.assign("");
      return m_picture.get();
    }
    // The text is built in place: 23 bytes of prefix, then the base64 from offset 23 on.
    size_t total = kDataUrlPrefix.size() + base64Size(size);
    char* out = m_picture.reserve(total);
    std::memcpy(out, kDataUrlPrefix.data(), kDataUrlPrefix.size());
    base64Encode(jpeg, size, out + kDataUrlPrefix.size());
    m_picture.setLength(total);
    m_pictureFresh = true;
  }
  return m_picture.get();
}

// The image handed back lies inside m_cache and holds until its entry is evicted, so it has to be
// drawn before further files are loaded. A file counts as unchanged while its path text, time and
// size all match. Failed decodes are not cached.
int32_t Compositor::loadJpegFile(const std::string& path, const I420*& image, std::string& error) {
  std::error_code ec;
  const std::filesystem::path file = pathFromUtf8(path);
  auto mtime = std::filesystem::last_write_time(file, ec);
  // file_size clears ec when it succeeds, so it runs only if the time was read; otherwise the
  // first error would be lost.
  uintmax_t size = ec ? 0 : std::filesystem::file_size(file, ec);
  if (ec) {
    error = "cannot read " + path;
    return kIoError;
  }
  for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
    if (it->path == path && it->mtime == mtime && it->size == size) {
      // splice relinks the node without copying the picture and makes it the most recent entry.
      m_cache.splice(m_cache.begin(), m_cache, it);
      image = &m_cache.front().image;
      return kOk;
    }
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Stream buffer iterators leave the stream's flags alone, so this catches a file that could not
  // be opened.
  if (!in.good() && !in.eof()) {
    error = "cannot read " + path;
    return kIoError;
  }
  CachedImage entry{path, mtime, size, I420()};
  int32_t status = m_codec.decode(bytes.data(), bytes.size(), entry.image, error);
  if (status != kOk) {
    error = path + ": " + error;
    return status;
  }
  m_cache.push_front(std::move(entry));
  if (m_cache.size() > kCacheEntries)
    m_cache.pop_back();
  image = &m_cache.front().image;
  return kOk;
}

// Leaves source.planes as a view, never a copy of its own: into the record's memory,
// source.converted, m_cache or m_decoded. Whichever it is must stay unchanged until the layer is
// drawn. For a flat colour the planes stay empty, so callers test solid first.
int32_t Compositor::resolveSource(const KQLayerRecord& layer, Source& source, std::string& error) {
  if (layer.trackStyle == KQTrackStylePlanes) {
    int w = layer.srcWidth, h = layer.srcHeight;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
      error = "srcWidth and srcHeight must lie between 1 and 16384";
      return kInvalidArgument;
    }
    if (!layer.pY || !layer.pU || !layer.pV) {
      error = "a plane is missing";
      return kInvalidArgument;
    }
    // Also refuses zero and negative strides, since w is at least 1 here.
    if (layer.nYStride < w || layer.nUStride < chromaSize(w) || layer.nVStride < chromaSize(w)) {
      error = "a stride is shorter than its plane's width";
      return kSizeMismatch;
    }
    YuvSpace space;
    if (!parseYuvSpace(readText(&layer.yuvSpace), space)) {
      error = "unknown yuvSpace \"" + std::string(readText(&layer.yuvSpace)) + "\"";
      return kInvalidArgument;
    }
    PlanesView planes{layer.pY,       layer.pU,       layer.pV, layer.nYStride,
                      layer.nUStride, layer.nVStride, w,        h};
    if (space == YuvSpace::Jpeg) {
      source.planes = planes;
    } else {
      convertToJpegSpace(planes, space, source.converted);
      source.planes = source.converted.view();
    }
    return kOk;
  }
  if (layer.trackStyle == KQTrackStyleImage) {
    std::string_view kind = readText(&layer.imgName);
    std::string value(readText(&layer.imgValue));
    if (kind == "file") {
      const I420* image = nullptr;
      int32_t status = loadJpegFile(value, image, error);
      if (status == kOk)
        source.planes = image->view();
      return status;
    }
    if (kind == "dataurl") {
      // The prefix is optional, so bare base64 is accepted as well.
      std::string_view text(value);
      if (text.substr(0, kDataUrlPrefix.size()) == kDataUrlPrefix)
        text.remove_prefix(kDataUrlPrefix.size());
      std::vector<uint8_t> bytes;
      if (!base64Decode(text, bytes)) {
        error = "imgValue is not base64";
        return kBadData;
      }
      int32_t status = m_codec.decode(bytes.data(), bytes.size(), m_decoded, error);
      if (status == kOk)
        source.planes = m_decoded.view();
      return status;
    }
    if (kind == "color") {
      Rgb rgb;
      // Json(value) wraps the text as a JSON string, so only the "#rrggbb" form can pass; "[1, 2,
      // 3]" stays a string and is refused.
      if (!parseColour(Json(value), rgb)) {
        error = "imgValue is not a colour \"#rrggbb\"";
        return kInvalidArgument;
      }
      source.solid = true;
      source.colour = jpegYuv(rgb);
      return kOk;
    }
    error = "unknown imgName \"" + std::string(kind) + "\" (file, dataurl or color)";
    return kInvalidArgument;
  }
  error = "unknown trackStyle " + std::to_string(layer.trackStyle);
  return kInvalidArgument;
}

// May leave the canvas partly painted when it fails, for instance with the letterbox filled but no
// picture. Callers therefore pass m_work and discard it on an error.
int32_t Compositor::drawLayer(I420& canvas, const KQLayerRecord& layer, std::string& error) {
  std::string_view modeName = readText(&layer.scaleMode);
  ScaleMode mode;
  if (modeName.empty() || modeName == "undefined" || modeName == "fit")
    mode = ScaleMode::Fit;
  else if (modeName == "fill")
    mode = ScaleMode::Fill;
  else if (modeName == "stretch")
    mode = ScaleMode::Stretch;
  else {
    error = "unknown scaleMode \"" + std::string(modeName) + "\" (fit, fill or stretch)";
    return kInvalidArgument;
  }
  // A size of 0 means the canvas size, which is at least 2, so the divisions by dst.w and dst.h
  // below never meet zero.
  Rect dst{layer.x, layer.y, layer.dstWidth ? layer.dstWidth : m_width,
           layer.dstHeight ? layer.dstHeight : m_height};
  if (dst.w < 0 || dst.h < 0 || dst.w > kMaxSide || dst.h > kMaxSide) {
    error = "dstWidth and dstHeight must lie between 0 and 16384";
    return kInvalidArgument;
  }
  // Widened before abs, because the lowest int has no positive counterpart.
  if (std::abs(int64_t{dst.x}) > 4 * kMaxSide || std::abs(int64_t{dst.y}) > 4 * kMaxSide) {
    error = "x or y lies too far from the canvas";
    return kInvalidArgument;
  }
  Source source;
  int32_t status = resolveSource(layer, source, error);
  if (status != kOk)
    return status;
  if (source.solid) {
    fillRect(canvas, dst.x, dst.y, dst.w, dst.h, source.colour);
    return kOk;
  }
  const PlanesView& src = source.planes;
  Rect crop{0, 0, src.width, src.height};
  Rect inner = dst;
  // Compares the width-to-height ratios exactly, in 64 bits.
  int64_t srcWide = int64_t{src.width} * dst.h, dstWide = int64_t{dst.w} * src.height;
  if (mode == ScaleMode::Fill && srcWide != dstWide) {
    if (srcWide > dstWide) {
      // Adding half the divisor rounds to the nearest pixel: (1080 * 640 + 320) / 640 gives a crop
      // 1080 wide.
      crop.w =
          std::max<int>(1, static_cast<int>((int64_t{src.height} * dst.w + dst.h / 2) / dst.h));
      // The offset is (1920 - 1080) / 2 = 420, then made even, so that luma and the halved chroma
      // offset start at the same spot.
      crop.x = (src.width - crop.w) / 2 & ~1;
    } else {
      crop.h = std::max<int>(1, static_cast<int>((int64_t{src.width} * dst.h + dst.w / 2) / dst.w));
      crop.y = (src.height - crop.h) / 2 & ~1;
    }
  } else if (mode == ScaleMode::Fit && srcWide != dstWide) {
    // The bars are painted over the whole target first and the picture then covers the middle.
    fillRect(canvas, dst.x, dst.y, dst.w, dst.h, m_letterbox);
    if (srcWide > dstWide) {
      // The same source in fit mode gets (640 * 1080 + 960) / 1920 = 360 rows, placed 140 below
      // the target's top.
      inner.h = std::max<int>(
          1, static_cast<int>((int64_t{dst.w} * src.height + src.width / 2) / src.width));
      inner.y = dst.y + (dst.h - inner.h) / 2;
    } else {
      inner.w = std::max<int>(
          1, static_cast<int>((int64_t{dst.h} * src.width + src.height / 2) / src.height));
      inner.x = dst.x + (dst.w - inner.w) / 2;
    }
  }
  if (inner.w == 0 || inner.h == 0)
    return kOk;
  status = drawScaled(canvas, src, crop, inner);
  if (status != kOk)
    error = "the clipped layer is too large";
  return status;
}

// Scales the crop onto dst, directly when dst lies wholly on the canvas and through the scratch
// planes otherwise. A layer that shows nowhere succeeds without drawing.
int32_t Compositor::drawScaled(I420& canvas, const PlanesView& src, Rect crop, Rect dst) {
  // Luma lands exactly on the rectangle; chroma covers every chroma cell that
  // the rectangle touches.
  int cx0 = floorHalf(dst.x), cx1 = ceilHalf(dst.x + dst.w);
  int cy0 = floorHalf(dst.y), cy1 = ceilHalf(dst.y + dst.h);
  int cw = cx1 - cx0, ch = cy1 - cy0;
  int visX0 = std::max(0, dst.x), visX1 = std::min(canvas.width, dst.x + dst.w);
  int visY0 = std::max(0, dst.y), visY1 = std::min(canvas.height, dst.y + dst.h);
  if (visX0 >= visX1 || visY0 >= visY1)
    return kOk;

  const uint8_t* sy = src.y + static_cast<size_t>(crop.y) * src.yStride + crop.x;
  const uint8_t* su = src.u + static_cast<size_t>(crop.y / 2) * src.uStride + crop.x / 2;
  const uint8_t* sv = src.v + static_cast<size_t>(crop.y / 2) * src.vStride + crop.x / 2;
  int scw = chromaSize(crop.w), sch = chromaSize(crop.h);
  // Box filtering only pays off when shrinking a lot.
  auto filter =
      (crop.w > 2 * dst.w || crop.h > 2 * dst.h) ? libyuv::kFilterBox : libyuv::kFilterBilinear;

  bool inside =
      visX0 == dst.x && visY0 == dst.y && visX1 == dst.x + dst.w && visY1 == dst.y + dst.h;
  if (inside) {
    libyuv::ScalePlane(sy, src.yStride, crop.w, crop.h,
                       canvas.y + static_cast<size_t>(dst.y) * canvas.yStride + dst.x,
                       canvas.yStride, dst.w, dst.h, filter);
    size_t co = static_cast<size_t>(cy0) * canvas.uvStride + cx0;
    libyuv::ScalePlane(su, src.uStride, scw, sch, canvas.u + co, canvas.uvStride, cw, ch, filter);
    libyuv::ScalePlane(sv, src.vStride, scw, sch, canvas.v + co, canvas.uvStride, cw, ch, filter);
    return kOk;
  }
  // The limit is 8192 * 8192 pixels: 16384x4096 just passes and 16384x16384 does not. Layers
  // wholly on the canvas never reach this test.
  if (int64_t{dst.w} * dst.h > kMaxClippedArea)
    return kInvalidArgument;
  // Partly off the canvas: scale whole into scratch planes, copy what shows.
  m_scratchY.resize(static_cast<size_t>(dst.w) * dst.h);
  m_scratchU.resize(static_cast<size_t>(cw) * ch);
  m_scratchV.resize(static_cast<size_t>(cw) * ch);
  uint8_t* ty = m_scratchY.data();
  uint8_t* tu = m_scratchU.data();
  uint8_t* tv = m_scratchV.data();
  int tStride = dst.w, tcStride = cw;
  libyuv::ScalePlane(sy, src.yStride, crop.w, crop.h, ty, tStride, dst.w, dst.h, filter);
  libyuv::ScalePlane(su, src.uStride, scw, sch, tu, tcStride, cw, ch, filter);
  libyuv::ScalePlane(sv, src.vStride, scw, sch, tv, tcStride, cw, ch, filter);

  // Skips the hidden part: with dst.x = -3, luma starts 3 columns into the scratch plane, and
  // chroma, whose cx0 is -2, starts 2 cells in.
  copyRows(ty + static_cast<size_t>(visY0 - dst.y) * tStride + (visX0 - dst.x), tStride,
           canvas.y + static_cast<size_t>(visY0) * canvas.yStride + visX0, canvas.yStride,
           visX1 - visX0, visY1 - visY0);
  int ccw = chromaSize(canvas.width), cch = chromaSize(canvas.height);
  int vcx0 = std::max(0, cx0), vcx1 = std::min(ccw, cx1);
  int vcy0 = std::max(0, cy0), vcy1 = std::min(cch, cy1);
  if (vcx0 < vcx1 && vcy0 < vcy1) {
    size_t from = static_cast<size_t>(vcy0 - cy0) * tcStride + (vcx0 - cx0);
    size_t to = static_cast<size_t>(vcy0) * canvas.uvStride + vcx0;
    copyRows(tu + from, tcStride, canvas.u + to, canvas.uvStride, vcx1 - vcx0, vcy1 - vcy0);
    copyRows(tv + from, tcStride, canvas.v + to, canvas.uvStride, vcx1 - vcx0, vcy1 - vcy0);
  }
  return kOk;
}

}  // namespace kqref
