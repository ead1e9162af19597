// The recorder: writes every data block to one file, and tells when the file
// opens, each time the total passes a multiple of its step, and when it closes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "events.h"
#include "library.h"

namespace kqref {

class Recorder : public Object {
 public:
  Recorder() : Object(Kind::Recorder) {}
  int32_t init(KQEventCallback cb, void* user, std::string_view config, std::string& error);
  int32_t write(const uint8_t* data, int32_t length);
  void shutdown() override;

 private:
  std::shared_ptr<const Settings> m_settings;
  std::string m_path;
  std::FILE* m_file = nullptr;
  uint64_t m_step = 0, m_bytes = 0;
  std::unique_ptr<EventWorker> m_events;
};

}  // namespace kqref
