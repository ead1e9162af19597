// The dependency library that the addon loads ahead of the media library.
#pragma once

namespace kqstandin {

// Journal lines of the dependency image; it has no script, so it journals
// whenever KQSTANDIN_JOURNAL names a file.
void depLoaded();
void depUnloading();

}  // namespace kqstandin
