/*
 * Turns raw memory at fixed offsets into JSON. libStringJson reads a string header and picks the
 * inline or block reader, layerRecordJson walks a field table, and layerListJson checks the list's
 * bounds before it runs the record and plane readers on each entry. Lengths and counts are checked
 * against limits before the data behind them is read, and what fails is told in an "error" field.
 * The addresses themselves must be readable, as only null is checked for.
 */
#include "raw_layout.h"

#include <algorithm>
#include <cstring>

namespace kqstandin {

namespace {

// Copying with memcpy lets the value sit at any alignment and avoids reading it through a pointer
// of the wrong type.
template <typename T>
T readAt(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

const unsigned char* bytesAt(const void* base, size_t offset) {
  return static_cast<const unsigned char*>(base) + offset;
}

// A length or capacity beyond this is garbage, not text: reading it would
// only turn an addon fault into a crash inside the stand-in.
constexpr uint64_t kMostBytesRead = uint64_t{64} << 20;
// At 200 bytes a record, this allows a list of up to 13,107,200 bytes.
constexpr uint64_t kMostRecordsRead = 65536;

void describeInline(const void* s, uint64_t length, Json& out) {
  const unsigned char* text = bytesAt(s, 0);
  // The inline buffer is 16 bytes, so no more is read whatever the length claims. A length of 16
  // shows all 16 bytes, reports terminated as false and sets the error.
  size_t shown = static_cast<size_t>(std::min<uint64_t>(length, 16));
  out["hex"] = hexOf(text, shown);
  out["text"] = std::string(reinterpret_cast<const char*>(text), shown);
  out["terminated"] = length < 16 && text[length] == 0;
  out["inlineHex"] = hexOf(text, 16);
  if (length > layout::kInlineCapacity)
    out["error"] = "inline string longer than 15 bytes";
}

void describeBlock(const void* s, uint64_t length, uint64_t capacity, Json& out) {
  const auto* text = reinterpret_cast<const unsigned char*>(readAt<uintptr_t>(s, 0));
  // Only bytes within both length and capacity are read. Length 40 with capacity 31 shows 31 bytes
  // and reports that the length exceeds the capacity.
  uint64_t shown = std::min(length, capacity);
  const char* error = nullptr;
  if (!text) {
    error = "block address is null";
  } else if (shown > kMostBytesRead) {
    error = "implausible length";
  } else if (length > capacity) {
    error = "length exceeds capacity";
  }
  bool readable = text && shown <= kMostBytesRead;
  size_t n = readable ? static_cast<size_t>(shown) : 0;
  out["hex"] = readable ? hexOf(text, n) : std::string();
  out["text"] = readable ? std::string(reinterpret_cast<const char*>(text), n) : std::string();
  // The block holds capacity + 1 bytes, so the byte after the text is only
  // there to read while the length stays within the capacity.
  out["terminated"] = readable && length <= capacity && text[length] == 0;
  if (error)
    out["error"] = error;
}

enum class FieldType { kInt32, kString, kAddress };

struct RecordField {
  const char* name;
  size_t offset;
  FieldType type;
};

// Offsets are bytes from the start of a record. A string takes 32 bytes, so scaleMode at 16 ends
// where trackStyle begins at 48; imgName then starts at 56, not 52, to keep 8-byte alignment.
constexpr RecordField kRecordFields[] = {
    {"x", 0, FieldType::kInt32},           {"y", 4, FieldType::kInt32},
    {"dstWidth", 8, FieldType::kInt32},    {"dstHeight", 12, FieldType::kInt32},
    {"scaleMode", 16, FieldType::kString}, {"trackStyle", 48, FieldType::kInt32},
    {"imgName", 56, FieldType::kString},   {"imgValue", 88, FieldType::kString},
    {"srcWidth", 120, FieldType::kInt32},  {"srcHeight", 124, FieldType::kInt32},
    {"yuvSpace", 128, FieldType::kString}, {"pY", 160, FieldType::kAddress},
    {"pU", 168, FieldType::kAddress},      {"pV", 176, FieldType::kAddress},
    {"nYStride", 184, FieldType::kInt32},  {"nUStride", 188, FieldType::kInt32},
    {"nVStride", 192, FieldType::kInt32},
};

struct Plane {
  const char* name;
  size_t pointer;
  size_t stride;
};

// Each row pairs the offset of a plane's address with that of its stride, and both must match
// kRecordFields. The luma plane must stay first, because layerPlanesJson recognises it by its
// position.
constexpr Plane kPlanes[] = {{"pY", 160, 184}, {"pU", 168, 188}, {"pV", 176, 192}};
constexpr size_t kSrcHeight = 124;

}  // namespace

std::string hexOf(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 15]);
  }
  return hex;
}

// Addresses are written as decimal text, since a reader that holds JSON numbers as doubles would
// lose digits beyond 2^53.
std::string addressText(const void* address) {
  return std::to_string(reinterpret_cast<uintptr_t>(address));
}

Json libStringJson(const void* s) {
  if (!s)
    return nullptr;
  uint64_t length = readAt<uint64_t>(s, layout::kStringLength);
  uint64_t capacity = readAt<uint64_t>(s, layout::kStringCapacity);
  // The form follows from the capacity alone, as the shared layout says.
  bool block = capacity > layout::kInlineCapacity;
  Json out;
  out["length"] = length;
  out["capacity"] = capacity;
  out["form"] = block ? "block" : "inline";
  if (block) {
    describeBlock(s, length, capacity, out);
  } else {
    describeInline(s, length, out);
  }
  return out;
}

// The record must not be null and must span all 200 bytes of the layout.
Json layerRecordJson(const void* record) {
  Json out;
  out["address"] = addressText(record);
  for (const RecordField& f : kRecordFields) {
    switch (f.type) {
      case FieldType::kInt32:
        out[f.name] = readAt<int32_t>(record, f.offset);
        break;
      case FieldType::kString:
        out[f.name] = libStringJson(bytesAt(record, f.offset));
        break;
      case FieldType::kAddress:
        out[f.name] = addressText(readAt<uint64_t>(record, f.offset));
        break;
    }
  }
  return out;
}

Json layerPlanesJson(const void* record) {
  Json out = Json::object();
  int64_t height = readAt<int32_t>(record, kSrcHeight);
  // 4:2:0: the chroma planes hold half the rows, rounded up.
  int64_t chromaHeight = (height + 1) / 2;
  for (const Plane& p : kPlanes) {
    const auto* plane =
        reinterpret_cast<const unsigned char*>(readAt<uintptr_t>(record, p.pointer));
    if (!plane)
      continue;
    int64_t rows = p.pointer == kPlanes[0].pointer ? height : chromaHeight;
    // The product is taken in 64 bits. A height of 5 gives 3 chroma rows, so a stride of 2 makes 6
    // bytes; larger planes are cut to 8, and a negative stride or height yields an empty string.
    int64_t size = readAt<int32_t>(record, p.stride) * rows;
    out[p.name] = hexOf(plane, static_cast<size_t>(std::clamp<int64_t>(size, 0, 8)));
  }
  return out;
}

Json layerListJson(const void* list, Json* records) {
  *records = Json::array();
  if (!list)
    return nullptr;
  uint64_t first = readAt<uint64_t>(list, layout::kListFirst);
  uint64_t last = readAt<uint64_t>(list, layout::kListLast);
  uint64_t storageEnd = readAt<uint64_t>(list, layout::kListStorageEnd);
  // The comparison keeps the unsigned subtraction from wrapping. With first 1000 and last 1400 the
  // count is 2; with last 1450 it is still 2, but the remainder of 50 is reported as an error.
  uint64_t count = last >= first ? (last - first) / layout::kRecordSize : 0;
  Json out;
  out["address"] = addressText(list);
  out["first"] = addressText(first);
  out["last"] = addressText(last);
  out["storageEnd"] = addressText(storageEnd);
  out["count"] = count;
  const char* error = nullptr;
  if (last < first || (last - first) % layout::kRecordSize != 0) {
    error = "last is not first plus whole records";
  } else if (storageEnd < last) {
    error = "storageEnd lies before last";
  } else if (count > kMostRecordsRead) {
    error = "implausible record count";
  }
  // Records are left unread once the bounds are in doubt, so *records stays an empty array.
  if (error) {
    out["error"] = error;
    return out;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const void* record = reinterpret_cast<const void*>(first + i * layout::kRecordSize);
    Json r = layerRecordJson(record);
    r["planes"] = layerPlanesJson(record);
    records->push_back(std::move(r));
  }
  return out;
}

}  // namespace kqstandin
