/*
 * Writes pushed pictures to a YUV4MPEG2 file and pushed sound to an audio file, either alone or
 * both. init() must succeed before the first push, because pushes report through the settings and
 * the event thread that it sets up. The picture calls check their input, turn it into planes and
 * meet in writeFrame; pushPcm converts to 16-bit samples and writes them itself. What the
 * configuration leaves open about size or audio format, the first accepted push fixes, and later
 * pushes must match it. shutdown() closes the files and then ends the event thread.
 */
#include "raw_push.h"

#include <cmath>
#include <cstring>

#include "config.h"
#include "files.h"
#include "status.h"

namespace kqref {
namespace {

constexpr int kMaxSide = 16384;

// Writes `width` bytes of each row and steps by `stride`, so padding between rows never reaches
// the file.
bool writeAll(std::FILE* f, const uint8_t* data, size_t stride, size_t width, size_t rows) {
  for (size_t r = 0; r < rows; r++) {
    if (std::fwrite(data + r * stride, 1, width, f) != width)
      return false;
  }
  return true;
}

}  // namespace

int32_t RawPush::init(KQEventCallback cb, void* user, std::string_view config, std::string& error) {
  // Holds on to these settings for the object's whole life, even if the context closes meanwhile.
  m_settings = currentSettings();
  Json j;
  if (!parseObject(config, j, error)) {
    error = "raw push: " + error;
    return kBadConfig;
  }
  ConfigReader r(j, "raw push");
  std::string video = r.text("video", "");
  std::string audio = r.text("audio", "");
  // The default 0 lies outside the accepted range and so marks a value that was not given;
  // samplerate and channels below work the same way.
  m_width = static_cast<int>(r.integer("width", 0, 1, kMaxSide));
  m_height = static_cast<int>(r.integer("height", 0, 1, kMaxSide));
  m_fps = static_cast<int>(r.integer("fps", 30, 1, 1000));
  int rate = static_cast<int>(r.integer("samplerate", 0, 1000, 384000));
  int channels = static_cast<int>(r.integer("channels", 0, 1, 8));
  if (!r.finish()) {
    error = r.error();
    return kBadConfig;
  }
  if (video.empty() && audio.empty()) {
    error = "raw push: name a video file, an audio file or both";
    return kBadConfig;
  }
  if ((m_width == 0) != (m_height == 0)) {
    error = "raw push: give both width and height, or neither";
    return kBadConfig;
  }
  if (!video.empty()) {
    m_videoPath = pathToUtf8(outputPath(*m_settings, video));
    m_video = openFile(m_videoPath, "wb");
    // With a configured size the header is written at once; otherwise it waits for the first
    // frame.
    if (!m_video || (m_width && !writeY4mHeader())) {
      error = "raw push: cannot write " + m_videoPath;
      return kIoError;
    }
  }
  if (!audio.empty()) {
    m_audioPath = pathToUtf8(outputPath(*m_settings, audio));
    if (!m_audio.open(m_audioPath)) {
      error = "raw push: cannot write " + m_audioPath;
      return kIoError;
    }
    // Giving one of the two fixes both: only channels = 1 means 48000 Hz mono, only samplerate =
    // 44100 means 44100 Hz stereo.
    if (rate || channels)
      m_audio.setFormat(rate ? rate : 48000, channels ? channels : 2);
  }
  // Created last, so a failed init() raises no events and reports through `error` alone.
  m_events = std::make_unique<EventWorker>(cb, user);
  if (m_video)
    m_events->post(kEventOpened, 0, eventText({{"file", m_videoPath}, {"kind", "video"}}));
  if (m_audio.isOpen())
    m_events->post(kEventOpened, 0, eventText({{"file", m_audioPath}, {"kind", "audio"}}));
  return kOk;
}

void RawPush::shutdown() {
  // A creation that failed half-way has files but no event thread.
  auto post = [this](int32_t first, int32_t second, std::string text) {
    if (m_events)
      m_events->post(first, second, std::move(text));
  };
  // Files are closed before the event thread stops, because events posted after stop() has begun
  // are dropped.
  if (m_video) {
    std::fclose(m_video);
    m_video = nullptr;
    post(kEventClosed, clampCount(m_videoFrames),
         eventText({{"file", m_videoPath}, {"kind", "video"}, {"frames", m_videoFrames}}));
  }
  if (m_audio.isOpen()) {
    uint64_t frames = m_audio.frames();
    // A failure here adds an error event; the closing event still follows it.
    if (!m_audio.close())
      post(kEventError, kIoError,
           eventText({{"call", "KQMediaRawDown"}, {"error", "cannot finish " + m_audioPath}}));
    post(kEventClosed, clampCount(frames),
         eventText({{"file", m_audioPath}, {"kind", "audio"}, {"frames", frames}}));
  }
  if (m_events)
    m_events->stop();
}

// Reports a refused push as a diagnostic line and an event, and returns the status so that callers
// can return it directly. It needs the event thread, so init() cannot use it.
int32_t RawPush::refuse(const char* call, int32_t status, const std::string& error) {
  diagnose(*m_settings, std::string(call) + ": " + error);
  m_events->post(kEventError, status, eventText({{"call", call}, {"error", error}}));
  return status;
}

bool RawPush::writeY4mHeader() {
  // Everything is converted to full-range BT.601, the JPEG colour space.
  return std::fprintf(m_video, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n",
                      m_width, m_height, m_fps) > 0;
}

// While no size is fixed, every size passes. Callers treat any nonzero result as a refusal, which
// relies on kOk being 0.
int32_t RawPush::checkSize(const char* call, int width, int height) {
  if (m_width == 0 || (width == m_width && height == m_height))
    return kOk;
  return refuse(call, kSizeMismatch,
                "a " + std::to_string(width) + "x" + std::to_string(height) + " frame in a " +
                    std::to_string(m_width) + "x" + std::to_string(m_height) + " stream");
}

int32_t RawPush::writeFrame(const PlanesView& f, int64_t pts, const char* source,
                            const char* call) {
  // The first frame sets the size when the configuration gave none. The header has to go out here,
  // ahead of any frame.
  if (m_width == 0) {
    m_width = f.width;
    m_height = f.height;
    if (!writeY4mHeader())
      return refuse(call, kIoError, "cannot write " + m_videoPath);
  }
  if (int32_t status = checkSize(call, f.width, f.height))
    return status;
  // Odd sizes round up: a 5x3 picture has 3x2 chroma planes.
  size_t cw = chromaSize(f.width), ch = chromaSize(f.height);
  // The order of the operands is the order in the file: frame marker, Y, U, V. The first failed
  // write skips the rest.
  bool ok = std::fwrite("FRAME\n", 1, 6, m_video) == 6 &&
            writeAll(m_video, f.y, f.yStride, f.width, f.height) &&
            writeAll(m_video, f.u, f.uStride, cw, ch) && writeAll(m_video, f.v, f.vStride, cw, ch);
  if (!ok)
    return refuse(call, kIoError, "cannot write " + m_videoPath);
  // Counted only after the whole frame was written, so a failed one uses up no index. The first
  // frame is 0.
  uint64_t index = m_videoFrames++;
  m_events->post(kEventVideo, clampCount(index),
                 eventText({{"frame", index}, {"pts", pts}, {"source", source}}));
  return kOk;
}

int32_t RawPush::pushJpeg(const uint8_t* data, int32_t length, int64_t pts) {
  const char* call = "KQMediaRawSetJpg";
  if (!m_video)
    return refuse(call, kWrongState, "no video file was configured");
  if (!data)
    return refuse(call, kInvalidArgument, "no data");
  // The sign is tested first, since a negative length would turn into a huge size_t.
  if (length <= 0 || !looksLikeWholeJpeg(data, static_cast<size_t>(length)))
    return refuse(call, kSizeMismatch,
                  "the length " + std::to_string(length) + " does not span one JPEG picture");
  std::string error;
  int32_t status = m_codec.decode(data, static_cast<size_t>(length), m_frame, error);
  if (status != kOk)
    return refuse(call, status, error);
  return writeFrame(m_frame.view(), pts, "jpeg", call);
}

int32_t RawPush::pushYuv(const uint8_t* frame, int32_t width, int32_t height, int64_t pts) {
  const char* call = "KQMediaRawSetYUV";
  if (!m_video)
    return refuse(call, kWrongState, "no video file was configured");
  // The lowest bit of width | height is set when either is odd: 640 | 481 is odd, so 640x481 is
  // refused. Even sides make each chroma plane exactly a quarter of the luma plane.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || (width | height) & 1)
    return refuse(call, kSizeMismatch, "YUV frames need an even width and height");
  if (!frame)
    return refuse(call, kInvalidArgument, "no data");
  // The planes lie one after another without padding: at 640x480, U starts at byte 307200 and V at
  // 384000, and the frame ends at 460800. The caller must supply that many bytes, as no length is
  // passed to check against.
  size_t ySize = static_cast<size_t>(width) * height;
  const uint8_t* u = frame + ySize;
  const uint8_t* v = u + ySize / 4;
  return writeFrame({frame, u, v, width, width / 2, width / 2, width, height}, pts, "yuv", call);
}

int32_t RawPush::pushRgba(const uint8_t* data, int32_t width, int32_t height, int32_t stride,
                          int64_t pts) {
  const char* call = "KQMediaRawSetRGBA";
  if (!m_video)
    return refuse(call, kWrongState, "no video file was configured");
  // The width limit is tested before width * 4 is computed, so the product stays at or below
  // 65536. A negative stride is refused as too small.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || stride < width * 4)
    return refuse(
        call, kSizeMismatch,
        "an RGBA picture needs width and height above 0 and a stride of at least 4 x width");
  if (!data)
    return refuse(call, kInvalidArgument, "no data");
  // writeFrame checks the size too; doing it here saves converting a picture that would be
  // refused.
  if (int32_t status = checkSize(call, width, height))
    return status;
  rgbaToJpegSpace(data, stride, width, height, m_frame);
  return writeFrame(m_frame.view(), pts, "rgba", call);
}

int32_t RawPush::pushPcm(const uint8_t* data, int32_t units, int32_t samplerate, int32_t channels,
                         int32_t bits, int64_t pts) {
  const char* call = "KQMediaRawSetPCM";
  if (!m_audio.isOpen())
    return refuse(call, kWrongState, "no audio file was configured");
  if (samplerate < 1000 || samplerate > 384000 || channels < 1 || channels > 8 ||
      (bits != 8 && bits != 16 && bits != 32))
    return refuse(call, kInvalidArgument,
                  "sample rate 1000..384000, 1..8 channels, 8, 16 or 32 bits");
  if (units < 0)
    return refuse(call, kSizeMismatch, "a negative length");
  if (units > 0 && !data)
    return refuse(call, kInvalidArgument, "no data");
  // A unit is 4 bytes whatever the format: 3 units are 12 bytes, which makes 6 frames of 16-bit
  // mono but is refused for 16-bit 8-channel sound with its 16-byte frames.
  size_t bytes = static_cast<size_t>(units) * 4;
  size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
  if (bytes % frameBytes)
    return refuse(call, kSizeMismatch,
                  std::to_string(bytes) + " bytes are not whole frames of " +
                      std::to_string(frameBytes) + " bytes");
  // The first push that passes the checks above fixes the format, even one without samples.
  if (!m_audio.hasFormat())
    m_audio.setFormat(samplerate, channels);
  if (samplerate != m_audio.samplerate() || channels != m_audio.channels())
    return refuse(call, kSizeMismatch,
                  std::to_string(samplerate) + " Hz x " + std::to_string(channels) + " in a " +
                      std::to_string(m_audio.samplerate()) + " Hz x " +
                      std::to_string(m_audio.channels()) + " stream");
  // Counts the samples of all channels together; the division further down turns them into frames.
  size_t samples = bytes / (bits / 8);
  m_samples.resize(samples);
  for (size_t i = 0; i < samples; i++) {
    // 16-bit samples are copied bytewise because `data` need not be aligned. 8-bit ones span 0 to
    // 255, which become -32768 to 32512 and so fit.
    if (bits == 16) {
      std::memcpy(&m_samples[i], data + 2 * i, 2);
    } else if (bits == 8) {
      // Unsigned 8-bit: 128 is silence. A multiplication, since shifting
      // a negative value left is undefined.
      m_samples[i] = static_cast<int16_t>((data[i] - 128) * 256);
    } else {
      float x;
      std::memcpy(&x, data + 4 * i, 4);
      // NaN becomes silence, and values beyond full scale are clipped before scaling, so the
      // result fits 16 bits: 0.5 gives 16383.5, rounded to 16384, and -1.0 gives -32767.
      double d = std::isnan(x) ? 0.0 : std::max(-1.0, std::min(1.0, static_cast<double>(x)));
      m_samples[i] = static_cast<int16_t>(std::lround(d * 32767.0));
    }
  }
  uint64_t frames = samples / channels;
  // An empty push succeeds without writing or raising an event.
  if (frames == 0)
    return kOk;
  if (!m_audio.write(m_samples.data(), frames))
    return refuse(call, kIoError, "cannot write " + m_audioPath);
  // The event's number is the running total after this write; its text also carries the frames of
  // this push.
  m_events->post(kEventAudio, clampCount(m_audio.frames()),
                 eventText({{"frames", frames}, {"total", m_audio.frames()}, {"pts", pts}}));
  return kOk;
}

}  // namespace kqref
