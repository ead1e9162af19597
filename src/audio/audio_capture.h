// Audio capture: device list, opening, reading and closing through the library.
#pragma once

#include <napi.h>

#include "instances/kind.h"
#include "library/context.h"

namespace kqmedia {

// A plain record, not a KQMediaBase: audio capture has no events and so no
// bridge, and its Init lists the devices and answers through a result
// callback before it returns, where the others create their library object
// and hand the library a trampoline. It shares the kind list, the release
// through the registry and the Done pattern; its Init is its own.
struct KQMediaAudCap {
  KQMediaContext* m_context = nullptr;
  // The library handle of the capture object.
  void* m_handle = nullptr;
};

// The audio capture kind: its bit and its Done handler (instances/kind.h).
struct AudCapTraits {
  static constexpr InstanceKind kKind = InstanceKind::AudCap;
  // The other kinds never release a capture, nor it them.
  static constexpr KindMask kReleases = kindBit(kKind);
  static constexpr DoneMessages kDone{"mediaAudCapDone enter", "mediaAudCapDone null, error"};
};

Napi::Value mediaAudCapInit(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapStart(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapRead(const Napi::CallbackInfo& info);
Napi::Value mediaAudCapDone(const Napi::CallbackInfo& info);

}  // namespace kqmedia
