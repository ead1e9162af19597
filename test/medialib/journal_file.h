// The journal file itself: shared by the media library stand-in and the
// dependency library, which knows nothing of scripts or JSON.
#pragma once

#include <string>

namespace kqstandin {

// The path in KQSTANDIN_JOURNAL, empty when unset.
std::string journalPathFromEnvironment();

// Appends the line and a newline to the file at path, whole and at once.
void appendJournalLine(const std::string& path, const std::string& line);

}  // namespace kqstandin
