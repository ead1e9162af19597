// The library objects the stand-in creates, the current script, and the
// threads that raise events for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "built_string.h"
#include "entry_names.h"
#include "raisers.h"
#include "raw_layout.h"
#include "script.h"

namespace kqstandin {

struct MediaObject {
  Kind kind = Kind::kRaw;
  EventTarget target;
  // False when nothing was written through the out pointer; such objects
  // are found by kind alone (see Standin::take).
  bool handleWritten = false;
  uint64_t handle = 0;
  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();

  std::mutex mutex;  // guards the fields below
  bool released = false;
  std::vector<std::thread> threads;
  // The device list or the latest picture, valid until replaced or released.
  std::unique_ptr<BuiltString> answer;
};

// Everything the image keeps between calls. Never destroyed: at process exit
// the C++ destructors run before the unload hook, which still needs this.
class Standin {
 public:
  static Standin& get();

  const Script& script() const { return *script_.load(std::memory_order_acquire); }
  // The old script stays alive: other threads may be reading it.
  const Script& replaceScript(std::unique_ptr<Script> script);

  void add(std::shared_ptr<MediaObject> object);
  // The most recent live object of the kind whose handle is this one; failing
  // that, the most recent one that got no handle; failing that, null.
  std::shared_ptr<MediaObject> find(Kind kind, uint64_t handle);
  // find(), and the object is no longer live.
  std::shared_ptr<MediaObject> take(Kind kind, uint64_t handle);
  std::vector<std::shared_ptr<MediaObject>> takeAll();

  // Threads of "afterRelease" raisers: they outlive their object but not
  // KQContextDone or the image.
  void adoptLateThreads(std::vector<std::thread> threads);
  void joinLateThreads();
  void detachLateThreads();
  const std::shared_ptr<StopSignal>& shutdown() const { return shutdown_; }

  // The picture slot for KQMediaCombineGetJpg calls whose handle names no object.
  std::mutex strayMutex;
  std::unique_ptr<BuiltString> strayPicture;

 private:
  Standin();
  std::vector<std::shared_ptr<MediaObject>>::iterator locate(Kind kind, uint64_t handle);

  std::atomic<const Script*> script_{nullptr};
  std::mutex scriptsMutex_;
  std::vector<std::unique_ptr<Script>> scripts_;

  std::mutex objectsMutex_;
  std::vector<std::shared_ptr<MediaObject>> objects_;

  std::mutex lateMutex_;
  std::vector<std::thread> late_;
  std::shared_ptr<StopSignal> shutdown_ = std::make_shared<StopSignal>();
};

inline const Script& currentScript() {
  return Standin::get().script();
}

// Makes the object and writes its handle (as scripted) through handleOut.
std::shared_ptr<MediaObject> createObject(const Script& s, Ep ep, EventTarget target,
                                          void** handleOut);
// Raises the "during" events of a creation, then starts its "after" threads.
void raiseCreationEvents(const Script& s, Ep ep, const std::shared_ptr<MediaObject>& object);
// The whole release: lookup, journal line (with the status unless it is
// null), stop and join, release events.
void releaseObject(const Script& s, Ep ep, void* handle, const Json& status);
// Stops and drops every object not released yet; journals each as leaked.
// Without join, the threads are only told to stop and then let go.
void stopLeftovers(const Script& s, bool join);

uint64_t bitsOf(const void* pointer);

}  // namespace kqstandin
