// Raw push: JPEG, YUV and RGBA pictures become I420 frames of one Y4M file;
// PCM pushes become 16-bit samples of one WAV file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "events.h"
#include "image.h"
#include "library.h"
#include "wav.h"

namespace kqref {

class RawPush : public Object {
 public:
  RawPush() : Object(Kind::RawPush) {}
  int32_t init(KQEventCallback cb, void* user, std::string_view config, std::string& error);
  int32_t pushJpeg(const uint8_t* data, int32_t length, int64_t pts);
  int32_t pushYuv(const uint8_t* frame, int32_t width, int32_t height, int64_t pts);
  int32_t pushRgba(const uint8_t* data, int32_t width, int32_t height, int32_t stride, int64_t pts);
  int32_t pushPcm(const uint8_t* data, int32_t units, int32_t samplerate, int32_t channels,
                  int32_t bits, int64_t pts);
  void shutdown() override;

 private:
  int32_t writeFrame(const PlanesView& frame, int64_t pts, const char* source, const char* call);
  bool writeY4mHeader();
  // kOk when a frame of that size fits the stream (or starts it).
  int32_t checkSize(const char* call, int width, int height);
  int32_t refuse(const char* call, int32_t status, const std::string& error);

  std::shared_ptr<const Settings> m_settings;
  std::string m_videoPath, m_audioPath;
  std::FILE* m_video = nullptr;
  int m_width = 0, m_height = 0, m_fps = 30;
  uint64_t m_videoFrames = 0;
  WavWriter m_audio;
  JpegCodec m_codec;
  I420 m_frame;
  std::vector<int16_t> m_samples;
  std::unique_ptr<EventWorker> m_events;
};

}  // namespace kqref
