/*
 * Appends blocks of bytes to one output file and reports on it through an event worker that init
 * creates last, once the file is open. write therefore needs a successful init, as it posts errors
 * and progress without checking for the worker. shutdown closes the file before it stops the
 * worker, so the closing events are posted ahead of the stop.
 */
#include "recorder.h"

#include "config.h"
#include "files.h"
#include "status.h"

namespace kqref {
int32_t Recorder::init(KQEventCallback cb, void* user, std::string_view config,
                       std::string& error) {
  m_settings = currentSettings();
  Json j;
  if (!parseObject(config, j, error)) {
    error = "recorder: " + error;
    return kBadConfig;
  }
  ConfigReader r(j, "recorder");
  std::string file = r.text("file", "", true);
  m_step = static_cast<uint64_t>(r.integer("notifyBytes", 1 << 20, 1, int64_t{1} << 40));
  bool append = r.boolean("append", false);
  if (!r.finish()) {
    error = r.error();
    return kBadConfig;
  }
  m_path = pathToUtf8(outputPath(*m_settings, file));
  // Append mode keeps the existing content, but m_bytes still starts at 0, so totals cover this
  // object's writes only.
  m_file = openFile(m_path, append ? "ab" : "wb");
  if (!m_file) {
    error = "recorder: cannot write " + m_path;
    return kIoError;
  }
  m_events = std::make_unique<EventWorker>(cb, user);
  m_events->post(kEventOpened, 0, eventText({{"file", m_path}}));
  return kOk;
}

int32_t Recorder::write(const uint8_t* data, int32_t length) {
  if (length < 0 || (length > 0 && !data)) {
    m_events->post(kEventError, kInvalidArgument,
                   eventText({{"call", "KQMediaRecorderSetData"},
                              {"error", "no data, or a negative length"}}));
    return kInvalidArgument;
  }
  if (length == 0)
    return kOk;
  if (std::fwrite(data, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length)) {
    diagnose(*m_settings, "KQMediaRecorderSetData: cannot write " + m_path);
    m_events->post(
        kEventError, kIoError,
        eventText({{"call", "KQMediaRecorderSetData"}, {"error", "cannot write " + m_path}}));
    return kIoError;
  }
  uint64_t before = m_bytes;
  m_bytes += static_cast<uint64_t>(length);
  // Comparing quotients posts at most one event per block: with a step of 10, a first block of 25
  // bytes moves the quotient from 0 to 2.
  if (m_bytes / m_step != before / m_step)
    m_events->post(kEventProgress, clampCount(m_bytes), eventText({{"bytes", m_bytes}}));
  return kOk;
}

void Recorder::shutdown() {
  if (m_file) {
    // fclose flushes buffered bytes, so a failed disk write may show up only here.
    bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!ok)
      m_events->post(
          kEventError, kIoError,
          eventText({{"call", "KQMediaRecorderDown"}, {"error", "cannot finish " + m_path}}));
    m_events->post(kEventClosed, clampCount(m_bytes),
                   eventText({{"file", m_path}, {"bytes", m_bytes}}));
  }
  if (m_events)
    m_events->stop();
}

}  // namespace kqref
