// The entry points as an enumeration in slot order, so that per-entry-point
// script settings live in arrays instead of maps.
#pragma once

#include <cstddef>
#include <string_view>

#include "library/entry_points.h"

namespace kqstandin {

enum class Ep : int {
#define KQ_STANDIN_ENUMERATOR(name) name,
  KQ_ENTRY_POINTS(KQ_STANDIN_ENUMERATOR)
#undef KQ_STANDIN_ENUMERATOR
      kCount
};

constexpr size_t kEpCount = static_cast<size_t>(Ep::kCount);

constexpr size_t index(Ep ep) {
  return static_cast<size_t>(ep);
}

const char* epName(Ep ep);
// False for a name that is not an entry point.
bool epFromName(std::string_view name, Ep* ep);
bool returnsStatus(Ep ep);

// The four kinds of library object, each with its creation and release call.
enum class Kind { kAudCap, kRaw, kRecorder, kCombine };

// False when ep creates nothing.
bool creationKind(Ep ep, Kind* kind);
// False when ep releases nothing.
bool releaseKind(Ep ep, Kind* kind);
Ep creationOf(Kind kind);
// Only these take a callback, so only they can carry event raisers.
inline bool hasCallback(Kind kind) {
  return kind != Kind::kAudCap;
}

}  // namespace kqstandin
