#include "journal.h"

#include <atomic>

#include "journal_file.h"

namespace kqstandin {

namespace {

// Threads are numbered 1, 2, ... in the order in which they first write a
// line, so that a test tells which calls came from one thread.
int threadNumber() {
  static std::atomic<int> next{1};
  thread_local int number = next.fetch_add(1);
  return number;
}

}  // namespace

Json journalEntry(const char* fn) {
  Json line;
  line["fn"] = fn;
  return line;
}

void journal(const Script& script, const Json& line) {
  if (!script.journaling())
    return;
  // Texts are bytes as the addon passed them; anything that is not UTF-8 is
  // replaced rather than allowed to lose the whole line.
  const auto dump = [](const Json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  };
  if (!script.threadIds) {
    appendJournalLine(script.journalPath, dump(line));
    return;
  }
  Json named = line;
  named["thread"] = threadNumber();
  appendJournalLine(script.journalPath, dump(named));
}

}  // namespace kqstandin
