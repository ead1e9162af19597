// Journal lines as JSON objects, written through the journal file.
#pragma once

#include "raw_layout.h"
#include "script.h"

namespace kqstandin {

// {"fn": name}, to which a call adds its arguments.
Json journalEntry(const char* fn);

// Writes the line when the script journals. Callers test
// script.journaling() first wherever building the line would cost.
void journal(const Script& script, const Json& line);

}  // namespace kqstandin
