// The entry points: each checks its handle against the registry, then
// hands over to its object. Nothing here outlives a call but the objects.
#include <memory>
#include <string>
#include <type_traits>

#include "capture.h"
#include "compositor.h"
#include "files.h"
#include "library.h"
#include "library/entry_points.h"
#include "raw_push.h"
#include "recorder.h"
#include "status.h"
#include "wire.h"

#if defined(_WIN32)
// The attribute is written in the GCC and Clang form, on Windows as well.
#define KQREF_EXPORT __attribute__((dllexport))
#else
// Keeps the entry points visible even when the build hides symbols by default.
#define KQREF_EXPORT __attribute__((visibility("default")))
#endif

using namespace kqref;

namespace {

// Creates an object of kind T, registers it and writes its handle; a failed
// creation leaves the handle untouched and says why on request.
template <typename T>
int32_t create(KQEventCallback cb, void* user, std::string_view config, void** handle,
               const char* call) {
  // The unique_ptr owns the object until registerObject takes it over, so a failed init destroys
  // it on return.
  auto object = std::make_unique<T>();
  std::string error;
  int32_t status = object->init(cb, user, config, error);
  if (status != kOk) {
    diagnose(*currentSettings(), std::string(call) + ": " + error);
    // Runs on an object whose init failed, so each T has to allow shutdown in that state.
    // Compositor does so by testing m_events.
    object->shutdown();
    return status;
  }
  void* h = registerObject(std::move(object));
  if (handle)
    *handle = h;
  return kOk;
}

// The answer when a handle names no capture object: a list that stays valid.
const KQLibString* emptyList() {
  // Built on the first call and kept until the program ends, so the pointer may be held after the
  // call returns.
  static const OwnedText empty;
  return empty.get();
}

}  // namespace

extern "C" {

// On failure the context pointer is not written, because openContext is never reached. The reason
// is reported only when the lowest bit of param is set: 1 and 3 report it, 0 and 2 stay silent.
// The report uses the settings being filled here rather than currentSettings().
KQREF_EXPORT int32_t KQ_CALL KQContextInit(int32_t param, void** context, const char* text) {
  auto settings = std::make_shared<Settings>();
  std::string error;
  int32_t status = parseSettings(contextTextToUtf8(text), param, *settings, error);
  if (status != kOk) {
    if (param & 1)
      diagnose(*settings, "KQContextInit: " + error);
    return status;
  }
  return openContext(std::move(settings), context);
}

KQREF_EXPORT void KQ_CALL KQContextDone(void* context) {
  closeContext(context);
}

// Does not go through create, because Capture's init takes no callback or config and the result is
// the device list instead of a status. The handle comes back through the parameter alone.
KQREF_EXPORT const KQLibString* KQ_CALL KQMediaAudCapInit(void** handle) {
  auto capture = std::make_unique<Capture>();
  capture->init();
  // Fetched before the move, which leaves capture null. Moving the unique_ptr does not move the
  // Capture itself, so a pointer into it stays good.
  const KQLibString* list = capture->deviceList();
  void* h = registerObject(std::move(capture));
  if (handle)
    *handle = h;
  return list;
}

KQREF_EXPORT int32_t KQ_CALL KQMediaAudCapStart(void* handle, const KQLibString* device,
                                                int32_t* bits, int32_t* samplerate,
                                                int32_t* channels) {
  // The template type and the Kind have to name the same class, here and in each find below.
  Capture* c = find<Capture>(handle, Kind::Capture);
  if (!c || !device)
    return kInvalidArgument;
  return c->start(readText(device), bits, samplerate, channels);
}

KQREF_EXPORT int32_t KQ_CALL KQMediaAudCapRead(void* handle, uint64_t units, void* buffer,
                                               int32_t* first, int64_t* second) {
  Capture* c = find<Capture>(handle, Kind::Capture);
  if (!c)
    return kInvalidArgument;
  return c->read(units, buffer, first, second);
}

// The status tells the caller whether the handle was released; the Down and Done functions of the
// other objects return nothing.
KQREF_EXPORT int32_t KQ_CALL KQMediaAudCapDone(void* handle) {
  return releaseObject(handle, Kind::Capture) ? kOk : kInvalidArgument;
}

// A null config becomes the empty text, because a string_view must not be built from a null
// pointer. The recorder's init does the same.
KQREF_EXPORT int32_t KQ_CALL KQMediaRawInit(KQEventCallback cb, void* user, const char* config,
                                            void** handle) {
  return create<RawPush>(cb, user, config ? config : "", handle, "KQMediaRawInit");
}

// An unknown handle is answered with kInvalidArgument alone: without an object there is no event
// queue to report through. The same holds for the other data calls.
KQREF_EXPORT int32_t KQ_CALL KQMediaRawSetJpg(void* handle, const void* data, int32_t length,
                                              int64_t pts) {
  RawPush* r = find<RawPush>(handle, Kind::RawPush);
  return r ? r->pushJpeg(static_cast<const uint8_t*>(data), length, pts) : kInvalidArgument;
}

KQREF_EXPORT int32_t KQ_CALL KQMediaRawSetYUV(void* handle, const void* frame, int32_t width,
                                              int32_t height, int64_t pts) {
  RawPush* r = find<RawPush>(handle, Kind::RawPush);
  return r ? r->pushYuv(static_cast<const uint8_t*>(frame), width, height, pts) : kInvalidArgument;
}

KQREF_EXPORT int32_t KQ_CALL KQMediaRawSetRGBA(void* handle, const void* data, int32_t width,
                                               int32_t height, int32_t stride, int64_t pts) {
  RawPush* r = find<RawPush>(handle, Kind::RawPush);
  return r ? r->pushRgba(static_cast<const uint8_t*>(data), width, height, stride, pts)
           : kInvalidArgument;
}

KQREF_EXPORT int32_t KQ_CALL KQMediaRawSetPCM(void* handle, const void* data, int32_t units,
                                              int32_t samplerate, int32_t channels, int32_t bits,
                                              int64_t pts) {
  RawPush* r = find<RawPush>(handle, Kind::RawPush);
  return r ? r->pushPcm(static_cast<const uint8_t*>(data), units, samplerate, channels, bits, pts)
           : kInvalidArgument;
}

// The result of releaseObject is dropped, so a caller does not learn that the handle was unknown.
KQREF_EXPORT void KQ_CALL KQMediaRawDown(void* handle) {
  releaseObject(handle, Kind::RawPush);
}

KQREF_EXPORT int32_t KQ_CALL KQMediaRecorderInit(KQEventCallback cb, void* user, const char* config,
                                                 void** handle) {
  return create<Recorder>(cb, user, config ? config : "", handle, "KQMediaRecorderInit");
}

KQREF_EXPORT int32_t KQ_CALL KQMediaRecorderSetData(void* handle, const void* data,
                                                    int32_t length) {
  Recorder* r = find<Recorder>(handle, Kind::Recorder);
  return r ? r->write(static_cast<const uint8_t*>(data), length) : kInvalidArgument;
}

KQREF_EXPORT void KQ_CALL KQMediaRecorderDown(void* handle) {
  releaseObject(handle, Kind::Recorder);
}

// Takes its config as a KQLibString, unlike the other two creators with a callback, so readText
// makes the view that init parses. A blank text is valid and gives a black 1280x720 canvas with
// JPEG quality 85.
KQREF_EXPORT int32_t KQ_CALL KQMediaCombineInit(KQEventCallback cb, void* user,
                                                const KQLibString* config, void** handle) {
  return create<Compositor>(cb, user, readText(config), handle, "KQMediaCombineInit");
}

// An unknown handle yields the empty text and not null, so the caller can read the result without
// a test. It looks the same as a composition that has drawn nothing yet or whose encoding failed.
KQREF_EXPORT const KQLibString* KQ_CALL KQMediaCombineGetJpg(void* handle) {
  Compositor* c = find<Compositor>(handle, Kind::Composition);
  return c ? c->picture() : emptyList();
}

// The null test comes before the dereference, since setBackground takes a reference. A refusal
// here posts no event, whereas a failure inside setBackground also reaches the callback.
KQREF_EXPORT int32_t KQ_CALL KQMediaCombineAddBackImg(void* handle, const KQLayerRecord* layer) {
  Compositor* c = find<Compositor>(handle, Kind::Composition);
  if (!c || !layer)
    return kInvalidArgument;
  return c->setBackground(*layer);
}

// A null list is refused, but a list whose two pointers are both null is valid and composes the
// background alone.
KQREF_EXPORT int32_t KQ_CALL KQMediaCombineProc(void* handle, const KQLayerList* layers) {
  Compositor* c = find<Compositor>(handle, Kind::Composition);
  if (!c || !layers)
    return kInvalidArgument;
  return c->compose(*layers);
}

// Resolved by the addon but never called; it takes nothing and does nothing.
KQREF_EXPORT void KQ_CALL KQMediaCombineSetYFlip(void) {}

KQREF_EXPORT void KQ_CALL KQMediaCombineDone(void* handle) {
  releaseObject(handle, Kind::Composition);
}

}  // extern "C"

// Every entry point has exactly the type that the addon resolves it as.
#define KQREF_CHECK_TYPE(name)                                   \
  static_assert(std::is_same_v<decltype(&name), name##_t>, #name \
                " does not match its "                           \
                "declaration");
// Expands to one static_assert per listed name, comparing for example the type of &KQContextDone
// with KQContextDone_t. Changing a signature here without its declared type stops the build;
// nothing is left to run.
KQ_ENTRY_POINTS(KQREF_CHECK_TYPE)
