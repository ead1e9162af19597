/*
 * Describes entry points through constant tables and a switch: their names, whether they return a
 * status, and which object kind they create or release. Names expand from the same list as the
 * enumeration, so an enumerator's value is its index.
 */
#include "entry_names.h"

namespace kqstandin {

namespace {

constexpr const char* kNames[] = {
#define KQ_STANDIN_NAME(name) #name,
    KQ_ENTRY_POINTS(KQ_STANDIN_NAME)
#undef KQ_STANDIN_NAME
};
static_assert(sizeof kNames / sizeof kNames[0] == kEpCount);

struct KindCalls {
  Kind kind;
  Ep create;
  Ep release;
};

// Rows must follow the order of Kind: creationOf() indexes by its value, while the other lookups
// search.
constexpr KindCalls kKinds[] = {
    {Kind::kAudCap, Ep::KQMediaAudCapInit, Ep::KQMediaAudCapDone},
    {Kind::kRaw, Ep::KQMediaRawInit, Ep::KQMediaRawDown},
    {Kind::kRecorder, Ep::KQMediaRecorderInit, Ep::KQMediaRecorderDown},
    {Kind::kCombine, Ep::KQMediaCombineInit, Ep::KQMediaCombineDone},
};

}  // namespace

const char* epName(Ep ep) {
  return kNames[index(ep)];
}

// Leaves *ep unchanged when nothing matches.
bool epFromName(std::string_view name, Ep* ep) {
  for (size_t i = 0; i < kEpCount; ++i) {
    if (name == kNames[i]) {
      *ep = static_cast<Ep>(i);
      return true;
    }
  }
  return false;
}

// The cases listed return void or a string pointer; an entry point not listed counts as returning
// a status.
bool returnsStatus(Ep ep) {
  switch (ep) {
    case Ep::KQContextDone:
    case Ep::KQMediaAudCapInit:
    case Ep::KQMediaRawDown:
    case Ep::KQMediaRecorderDown:
    case Ep::KQMediaCombineGetJpg:
    case Ep::KQMediaCombineSetYFlip:
    case Ep::KQMediaCombineDone:
      return false;
    default:
      return true;
  }
}

bool creationKind(Ep ep, Kind* kind) {
  for (const KindCalls& k : kKinds) {
    if (k.create == ep) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

bool releaseKind(Ep ep, Kind* kind) {
  for (const KindCalls& k : kKinds) {
    if (k.release == ep) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

Ep creationOf(Kind kind) {
  return kKinds[static_cast<size_t>(kind)].create;
}

}  // namespace kqstandin
