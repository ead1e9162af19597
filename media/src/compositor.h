// The composition: a canvas of a configured size, a background layer that
// stays until it is replaced, and the layers of each KQMediaCombineProc drawn
// over it in order. The last composed canvas is encoded to JPEG on request.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "image.h"
#include "library.h"
#include "wire.h"

namespace kqref {

class Compositor : public Object {
 public:
  Compositor() : Object(Kind::Composition) {}
  // Reads the configuration; starts the event thread only on success.
  int32_t init(KQEventCallback cb, void* user, std::string_view config, std::string& error);
  int32_t setBackground(const KQLayerRecord& layer);
  int32_t compose(const KQLayerList& list);
  // The last composed canvas as a data URL, or the empty text before the first.
  const KQLibString* picture();
  void shutdown() override;

 private:
  struct Rect {
    int x, y, w, h;
  };
  enum class ScaleMode { Fit, Fill, Stretch };
  // A layer's source: either planes (its own or the record's) or one colour.
  struct Source {
    PlanesView planes{};
    I420 converted;
    bool solid = false;
    Yuv colour{};
  };

  int32_t drawLayer(I420& canvas, const KQLayerRecord& layer, std::string& error);
  int32_t resolveSource(const KQLayerRecord& layer, Source& source, std::string& error);
  int32_t loadJpegFile(const std::string& path, const I420*& image, std::string& error);
  int32_t drawScaled(I420& canvas, const PlanesView& src, Rect crop, Rect dst);
  void fail(const char* call, int32_t status, const std::string& error);

  std::shared_ptr<const Settings> m_settings;
  int m_width = 0, m_height = 0, m_quality = 85;
  Yuv m_backgroundColour{}, m_letterbox{};
  I420 m_base, m_work, m_canvas;
  std::vector<uint8_t> m_scratchY, m_scratchU, m_scratchV;
  uint64_t m_frames = 0;
  bool m_pictureFresh = false;
  JpegCodec m_codec;
  OwnedText m_picture;

  struct CachedImage {
    std::string path;
    std::filesystem::file_time_type mtime;
    uintmax_t size;
    I420 image;
  };
  std::list<CachedImage> m_cache;  // most recent first
  I420 m_decoded;                  // a data URL's picture, for one draw

  std::unique_ptr<EventWorker> m_events;
};

}  // namespace kqref
