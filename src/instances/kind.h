// The shape of a kind of instance. Each kind is one traits struct beside its
// class: its bit in InstanceKind, the kinds its Done handler may release, the
// messages of its Init and Done handlers and, for the event-receiving kinds,
// its creation and release entry points (see KQMediaKind in media_base.h).
// The handlers then follow the shared patterns here and in media_base.h, and
// a kind's own code is only what differs: its setters.
//
// Adding a kind:
//   1. its entry points in library/entry_points.h (KQ_ENTRY_POINTS and a
//      type each), and in the stand-in library that tests build against;
//   2. a bit in InstanceKind (registry.h), and in kMediaBaseKinds when it
//      receives events;
//   3. its traits struct and its class (a KQMediaKind<Traits> for a kind
//      with events), with a one-line Init and Done handler each;
//   4. its functions in KQ_FUNCTIONS (functions.h), index.mjs and index.d.ts
//      (docs/source-layout.md lists the steps).
#pragma once

#include <napi.h>

#include <cstdint>

#include "core/args.h"
#include "core/log.h"
#include "instances/registry.h"

namespace kqmedia {

// Messages of one Init handler; any may be null for "no message".
struct InitMessages {
  const char* enter;
  const char* failure;  // with the status
  const char* end;
  const char* secondEnd;
};

// Messages of one Done handler.
struct DoneMessages {
  const char* enter;
  const char* null;
};

// The Done handler pattern: the number must name a live instance of one of
// the kinds that Traits::kReleases lists, which is then released.
template <typename Traits>
Napi::Value runDoneHandler(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  logMessage("%s", Traits::kDone.enter);
  if (!info[0].IsNumber()) {
    logMessage("parameter error");
    return statusValue(env, -1);
  }
  int64_t handle = handleFromValue(info[0]);
  ProcessLock lock;
  if (!instanceRegistry().release(lock, handle, Traits::kReleases, env)) {
    logMessage("%s", Traits::kDone.null);
    return statusValue(env, -1);
  }
  return statusValue(env, 0);
}

}  // namespace kqmedia
