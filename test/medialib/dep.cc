#include "dep.h"

#include <cstdint>

#include "export.h"
#include "journal_file.h"

namespace kqstandin {

namespace {

void journalDep(const char* line) {
  std::string path = journalPathFromEnvironment();
  if (!path.empty())
    appendJournalLine(path, line);
}

}  // namespace

void depLoaded() {
  journalDep("{\"fn\":\"dep.load\"}");
}
void depUnloading() {
  journalDep("{\"fn\":\"dep.unload\"}");
}

}  // namespace kqstandin

// Only there to be exported: what matters is that the image loads first.
extern "C" KQ_STANDIN_EXPORT int32_t KQDepVersion(void) {
  return 1;
}
