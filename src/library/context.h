// The process-wide binding to the media library: both loaded libraries, the
// library's own context value and the table of resolved entry points.
#pragma once

#include <cstdint>
#include <string>

#include "core/process_lock.h"
#include "library/dynlib.h"
#include "library/entry_points.h"

namespace kqmedia {

struct KQMediaContext {
  LibraryModule m_depModule = nullptr;
  LibraryModule m_libModule = nullptr;
  void* m_libContext = nullptr;
  bool m_initialized = false;
  // The path the media library was loaded from, to tell whether it has left
  // the process once unloaded.
  std::string m_libPath;
  // The object layer's hold on this context (src/session_api.cc): a number
  // that no earlier hold had, 0 while nobody holds it. It goes with the
  // record, so a context bound anew is never mistaken for an older hold.
  uint64_t m_holder = 0;
#define KQMEDIA_DECLARE_SLOT(name) name##_t m_##name = nullptr;
  KQ_ENTRY_POINTS(KQMEDIA_DECLARE_SLOT)
#undef KQMEDIA_DECLARE_SLOT

  // Loads, resolves and initialises. The paths are UTF-8 (the loader takes
  // them whole, the log lines show their ANSI form); the text is already in
  // the platform's narrow code page.
  int32_t init(const std::string& depPath, const std::string& libPath, int32_t logSwitch,
               int32_t contextParam, const std::string& contextText);
};

// Null when there is no context. Read and written only under the process
// lock: every JavaScript environment of the process shares it.
extern KQMediaContext* g_mediaContext;

// contextInit's steps once the arguments are converted. Returns the status
// for JavaScript.
int32_t contextInitLocked(const ProcessLock& lock, const std::string& depPath,
                          const std::string& libPath, int32_t logSwitch, int32_t contextParam,
                          const std::string& contextText);

// contextDone's steps for the context itself, after its first log line; the
// caller has released every instance first.
void contextDoneLocked(const ProcessLock& lock);

}  // namespace kqmedia
