/*
 * Keeps the live media objects and the scripts, and carries objects from creation to release.
 * createObject registers an object in the Standin singleton, raiseCreationEvents raises its first
 * events and starts its threads, and releaseObject takes it off the list before it stops and joins
 * those threads. The list, the scripts and the late threads each have their own mutex, and an
 * object's mutex guards its released flag and threads. Call createObject before
 * raiseCreationEvents, since a callback may look the object up by its handle.
 */
#include "objects.h"

#include <algorithm>

#include "journal.h"
#include "journal_file.h"
#include "stall.h"

namespace kqstandin {

namespace {

// Setting released under the lock keeps raiseCreationEvents from starting threads afterwards. The
// threads are swapped out so that the lock is not held while joining, when a callback may still
// need it.
void stopObject(MediaObject& object, bool join) {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(object.mutex);
    object.released = true;
    threads.swap(object.threads);
  }
  object.stop->stop();
  for (std::thread& t : threads) {
    // A release called from inside one of the object's own events cannot
    // wait for itself; that thread ends as soon as its event returns.
    if (join && t.get_id() != std::this_thread::get_id()) {
      t.join();
    } else {
      t.detach();
    }
  }
}

Json handleText(const MediaObject& object) {
  return object.handleWritten ? Json(addressText(object.handle)) : Json(nullptr);
}

// The stall of a release whose late threads wait for it (stall.h), or null.
std::shared_ptr<ReleaseStall> releaseStall(const Script& s, Ep ep) {
  if (s.stallLogAfterRelease.empty())
    return nullptr;
  int threads = 0;
  // The total must equal the number of threads startRaisers will give this stall to, as each of
  // them calls done() once.
  for (const Raiser& r : s.raisers) {
    if (r.on == ep && r.when == When::kAfterRelease)
      threads += r.threads;
  }
  if (threads == 0)
    return nullptr;
  auto stall = std::make_shared<ReleaseStall>(s.stallLogAfterRelease, threads);
  stall->fill();
  return stall;
}

void raiseReleaseEvents(const Script& s, Ep ep, const MediaObject& object) {
  std::vector<std::thread> late;
  std::shared_ptr<ReleaseStall> stall = releaseStall(s, ep);
  for (const Raiser& r : s.raisers) {
    if (r.on != ep)
      continue;
    if (r.when == When::kDuring)
      raiseDuring(r, object.target);
    if (r.when == When::kAfterRelease) {
      startRaisers(r, object.target, Standin::get().shutdown(), &late, stall);
    }
  }
  if (!late.empty())
    Standin::get().adoptLateThreads(std::move(late));
}

}  // namespace

uint64_t bitsOf(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

Standin::Standin() {
  // Defaults until the first KQContextInit reads a script.
  auto defaults = std::make_unique<Script>();
  defaults->journalPath = journalPathFromEnvironment();
  replaceScript(std::move(defaults));
}

// The constructor must not call get(), directly or through a helper, because it runs inside the
// initialisation of this static.
Standin& Standin::get() {
  static Standin* standin = new Standin;
  return *standin;
}

const Script& Standin::replaceScript(std::unique_ptr<Script> script) {
  std::lock_guard<std::mutex> lock(scriptsMutex_);
  scripts_.push_back(std::move(script));
  // The release store pairs with the acquire load in script(), so a reader that sees the new
  // pointer also sees a fully built script. The Script stays at its address when the vector grows.
  script_.store(scripts_.back().get(), std::memory_order_release);
  return *scripts_.back();
}

void Standin::add(std::shared_ptr<MediaObject> object) {
  std::lock_guard<std::mutex> lock(objectsMutex_);
  objects_.push_back(std::move(object));
}

// The caller must hold objectsMutex_. The search runs from the back because scripted handles can
// repeat: with A and then B both at handle 5, it yields B. Stepping a reverse iterator once before
// base() gives the forward iterator to the same element.
std::vector<std::shared_ptr<MediaObject>>::iterator Standin::locate(Kind kind, uint64_t handle) {
  auto byHandle = std::find_if(objects_.rbegin(), objects_.rend(), [&](const auto& o) {
    return o->kind == kind && o->handleWritten && o->handle == handle;
  });
  if (byHandle != objects_.rend())
    return std::next(byHandle).base();
  auto unnamed = std::find_if(objects_.rbegin(), objects_.rend(),
                              [&](const auto& o) { return o->kind == kind && !o->handleWritten; });
  return unnamed != objects_.rend() ? std::next(unnamed).base() : objects_.end();
}

std::shared_ptr<MediaObject> Standin::find(Kind kind, uint64_t handle) {
  std::lock_guard<std::mutex> lock(objectsMutex_);
  auto it = locate(kind, handle);
  return it != objects_.end() ? *it : nullptr;
}

std::shared_ptr<MediaObject> Standin::take(Kind kind, uint64_t handle) {
  std::lock_guard<std::mutex> lock(objectsMutex_);
  auto it = locate(kind, handle);
  if (it == objects_.end())
    return nullptr;
  std::shared_ptr<MediaObject> object = std::move(*it);
  objects_.erase(it);
  return object;
}

std::vector<std::shared_ptr<MediaObject>> Standin::takeAll() {
  std::lock_guard<std::mutex> lock(objectsMutex_);
  std::vector<std::shared_ptr<MediaObject>> all;
  all.swap(objects_);
  return all;
}

void Standin::adoptLateThreads(std::vector<std::thread> threads) {
  std::lock_guard<std::mutex> lock(lateMutex_);
  for (std::thread& t : threads) late_.push_back(std::move(t));
}

void Standin::joinLateThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(lateMutex_);
    // Swapping first leaves lateMutex_ free during the joins, so another thread can still adopt
    // threads meanwhile.
    threads.swap(late_);
  }
  for (std::thread& t : threads) t.join();
}

void Standin::detachLateThreads() {
  std::lock_guard<std::mutex> lock(lateMutex_);
  // Each thread must be detached before clear(), because destroying a joinable std::thread ends
  // the process.
  for (std::thread& t : late_) t.detach();
  late_.clear();
}

std::shared_ptr<MediaObject> createObject(const Script& s, Ep ep, EventTarget target,
                                          void** handleOut) {
  auto object = std::make_shared<MediaObject>();
  creationKind(ep, &object->kind);
  object->target = target;
  const OutValue& rule = s.handles[index(ep)];
  if (handleOut && rule.mode != OutValue::kNothing) {
    // Unless the script fixes a value, the object's own address serves as its handle, which no
    // other live object shares.
    object->handle = rule.mode == OutValue::kFixed ? rule.value : bitsOf(object.get());
    object->handleWritten = true;
    *handleOut = reinterpret_cast<void*>(static_cast<uintptr_t>(object->handle));
  }
  Standin::get().add(object);
  return object;
}

void raiseCreationEvents(const Script& s, Ep ep, const std::shared_ptr<MediaObject>& object) {
  if (s.raisers.empty())
    return;
  // The "during" events run before the lock is taken, so a callback may release the object without
  // deadlocking on its mutex.
  for (const Raiser& r : s.raisers) {
    if (r.on == ep && r.when == When::kDuring)
      raiseDuring(r, object->target);
  }
  std::lock_guard<std::mutex> lock(object->mutex);
  // A release on another thread may have come first; it must not be
  // followed by events.
  if (object->released)
    return;
  for (const Raiser& r : s.raisers) {
    if (r.on == ep && r.when == When::kAfter) {
      startRaisers(r, object->target, object->stop, &object->threads);
    }
  }
}

void releaseObject(const Script& s, Ep ep, void* handle, const Json& status) {
  Kind kind;
  releaseKind(ep, &kind);
  // Taking the object off the list comes first, so of two racing releases only one gets it and the
  // other journals found as false.
  std::shared_ptr<MediaObject> object = Standin::get().take(kind, bitsOf(handle));
  if (s.journaling()) {
    Json line = journalEntry(epName(ep));
    line["handle"] = addressText(handle);
    line["found"] = object != nullptr;
    if (!status.is_null())
      line["status"] = status;
    journal(s, line);
  }
  if (!object)
    return;
  stopObject(*object, true);
  // How many "after" events the object raised in all, now that none follow:
  // tests check that each was delivered exactly once.
  if (s.journaling()) {
    Json line = journalEntry("raisers.stopped");
    line["handle"] = addressText(handle);
    line["raised"] = object->stop->raised.load(std::memory_order_relaxed);
    journal(s, line);
  }
  raiseReleaseEvents(s, ep, *object);
  // The answer goes last, so it remains in place while the release events are raised.
  std::lock_guard<std::mutex> lock(object->mutex);
  object->answer.reset();
}

void stopLeftovers(const Script& s, bool join) {
  // The whole list is emptied in one step, so a release that comes later no longer finds these
  // objects. No release events are raised for them.
  for (const std::shared_ptr<MediaObject>& object : Standin::get().takeAll()) {
    if (s.journaling()) {
      Json line = journalEntry("object.leaked");
      line["kind"] = epName(creationOf(object->kind));
      line["handle"] = handleText(*object);
      journal(s, line);
    }
    stopObject(*object, join);
  }
}

}  // namespace kqstandin
