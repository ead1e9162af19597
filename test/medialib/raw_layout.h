// Reads what the addon passes by address (library strings, layer records,
// layer lists) byte by byte at the offsets of the shared layout, never
// through the addon's own types, so that the journal checks the layout
// instead of assuming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kqstandin {

using Json = nlohmann::ordered_json;

namespace layout {
constexpr size_t kStringSize = 32;
constexpr size_t kStringLength = 16;
constexpr size_t kStringCapacity = 24;
constexpr uint64_t kInlineCapacity = 15;

constexpr size_t kRecordSize = 200;
constexpr size_t kListFirst = 0;
constexpr size_t kListLast = 8;
constexpr size_t kListStorageEnd = 16;
}  // namespace layout

std::string hexOf(const void* data, size_t size);
std::string addressText(const void* address);
inline std::string addressText(uint64_t bits) {
  return std::to_string(bits);
}

// {"length","capacity","form","hex","text","terminated"[,"inlineHex"]}, or
// null for a null pointer; "error" tells of a string that cannot be sound.
Json libStringJson(const void* s);

// Every field by name, plus "address".
Json layerRecordJson(const void* record);
// Hex of the first bytes of each non-null plane.
Json layerPlanesJson(const void* record);

// {"address","first","last","storageEnd","count"}; fills *records with one
// layerRecordJson per record the list spans.
Json layerListJson(const void* list, Json* records);

}  // namespace kqstandin
