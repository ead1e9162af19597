// The journal file itself: shared by the media library stand-in and the
// dependency library, which knows nothing of scripts or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqstandin {

// The variable's current value, empty when unset. On Windows the C runtime's
// getenv keeps the copy taken at start-up and misses what the process set
// since (Node's process.env), so the environment block itself is read there.
std::string environmentValue(const char* name);

// The path in KQSTANDIN_JOURNAL, empty when unset.
std::string journalPathFromEnvironment();

// Appends the line and a newline to the file at path, whole and at once.
void appendJournalLine(const std::string& path, const std::string& line);

// The size of the file at path now, 0 when there is none.
uint64_t journalSize(const std::string& path);

// Whether the file at path, from byte `from` on, holds a line whose "fn" is
// one of `fns` (the stand-in's lines and those a test appends are written
// compact, as {"fn":"...",...}).
bool journalHasLine(const std::string& path, uint64_t from, const std::vector<std::string>& fns);

}  // namespace kqstandin
