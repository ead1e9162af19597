#include "journal.h"

#include "journal_file.h"

namespace kqstandin {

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
  appendJournalLine(script.journalPath,
                    line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace kqstandin
