// The bytes of a base64 data: URL, the form in which a library may give its
// composed picture ("data:image/jpeg;base64,...").
#pragma once

#include <string>
#include <string_view>

namespace kqmedia {

// True, with the decoded bytes in `out`, when `text` is a data: URL whose
// last parameter is base64 ("data:<type>;base64,<data>", any letter case).
// Within the data, characters outside the base64 alphabet are skipped and
// the first '=' ends it, so that the bytes are those that Node.js's
// Buffer.from(data, 'base64') reads from well-formed data. False, with
// `out` untouched, for any other text.
bool decodeBase64DataUrl(std::string_view text, std::string& out);

}  // namespace kqmedia
