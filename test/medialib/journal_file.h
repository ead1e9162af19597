// The journal file itself: shared by the media library stand-in and the
// dependency library, which knows nothing of scripts or JSON.
#pragma once

#include <string>

namespace kqstandin {

// The variable's current value, empty when unset. On Windows the C runtime's
// getenv keeps the copy taken at start-up and misses what the process set
// since (Node's process.env), so the environment block itself is read there.
std::string environmentValue(const char* name);

// The path in KQSTANDIN_JOURNAL, empty when unset.
std::string journalPathFromEnvironment();

// Appends the line and a newline to the file at path, whole and at once.
void appendJournalLine(const std::string& path, const std::string& line);

}  // namespace kqstandin
