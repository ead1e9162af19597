// The media library's entry points as the stand-in answers them: journal
// what came in, answer as scripted, raise the scripted events.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>

#include "export.h"
#include "image_hooks.h"
#include "journal.h"
#include "objects.h"

using kqstandin::addressText;
using kqstandin::currentScript;
using kqstandin::Ep;
using kqstandin::epName;
using kqstandin::Json;
using kqstandin::Script;

namespace {

// Its address is the default context value: non-zero and the stand-in's own.
const char kContextToken = 0;

// A null argument is journaled as JSON null, so a test can tell it from an empty string.
Json textOrNull(const char* text) {
  return text ? Json(std::string(text)) : Json(nullptr);
}

// Takes the bytes up to the terminator, not including it; null stays null, because std::strlen
// must not be given a null pointer.
Json hexOfText(const char* text) {
  return text ? Json(kqstandin::hexOf(text, std::strlen(text))) : Json(nullptr);
}

// Bytes of a lent buffer as its call describes them; -1 when unknown.
int64_t yuvBytes(int32_t width, int32_t height) {
  // One full plane plus half as much again: 640 x 480 gives 460800 bytes. The product is widened
  // first, since 50000 x 50000 already exceeds int32_t, and is halved last, so an odd 3 x 3 gives
  // 27 / 2 = 13.
  return width > 0 && height > 0 ? int64_t{width} * height * 3 / 2 : -1;
}

// A unit is four bytes, so 480 units are 1920 bytes. The limit is tested before multiplying: a
// count whose byte size would not fit int64_t gives -1, which the callers treat as an unknown
// size.
int64_t unitBytes(uint64_t units) {
  return units <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 4)
             ? static_cast<int64_t>(units * 4)
             : -1;
}

// Overwrites the caller's buffer as the script says for this entry point. A size of -1 means the
// length is unknown: the fill is then skipped and the scripted bytes are copied unclipped, so the
// script has to keep offset plus length inside the buffer the test passes.
void applyWriteBack(const Script& s, Ep ep, const void* data, int64_t size) {
  const kqstandin::WriteBack& w = s.writeBack[kqstandin::index(ep)];
  if (!w.present || !data)
    return;
  // Lent in place: writing through the const pointer is how a test sees it.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  // The fill goes first so that the scripted bytes land on top of it; the other order would wipe
  // them out.
  if (w.fill && size > 0)
    std::memset(bytes, w.fillByte, static_cast<size_t>(size));
  uint64_t n = w.bytes.size();
  if (size >= 0) {
    // Tested before the subtraction below, which is unsigned and would wrap for an offset past the
    // end. With size 16, offset 12 and 8 scripted bytes, n becomes min(8, 4) = 4; an offset of 16
    // writes nothing.
    if (w.offset >= static_cast<uint64_t>(size))
      return;
    n = std::min<uint64_t>(n, static_cast<uint64_t>(size) - w.offset);
  }
  std::memcpy(bytes + w.offset, w.bytes.data(), static_cast<size_t>(n));
}

// A scripted sleep keeps the caller inside the entry point, so that a test
// can issue a release from another thread meanwhile. Its end is journaled:
// a line between the call's own line and this one was written while the call
// was still inside the stand-in.
void sleepIfScripted(const Script& s, Ep ep, void* handle) {
  // Zero or a negative value means no sleep, and then no "sleep.end" line either.
  int64_t ms = s.sleepMs[kqstandin::index(ep)];
  if (ms <= 0)
    return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("sleep.end");
    line["call"] = epName(ep);
    line["handle"] = addressText(handle);
    kqstandin::journal(s, line);
  }
}

// Starts the line the setters share. The caller adds its own arguments and then hands the line to
// finishSetter, which completes and writes it.
Json setterLine(Ep ep, void* handle, const void* data) {
  Json line = kqstandin::journalEntry(epName(ep));
  line["handle"] = addressText(handle);
  line["data"] = addressText(data);
  return line;
}

// Adds the first bytes of the data and the status, then writes the line. It has to run before
// applyWriteBack, or "head" would show the scripted bytes instead of what the caller sent.
void finishSetter(const Script& s, Json& line, int32_t status, const void* data, int64_t headSize) {
  // A negative headSize keeps the data from being read at all, so a line without "head" means a
  // null pointer or an unknown size. Otherwise at most 16 bytes are read: 1920 gives 16, 5 gives
  // 5.
  if (data && headSize >= 0) {
    line["head"] = kqstandin::hexOf(data, static_cast<size_t>(std::min<int64_t>(headSize, 16)));
  }
  line["status"] = status;
  kqstandin::journal(s, line);
}

// The callback is journaled as an address, as the user value is, so a test can compare both with
// what it passed in.
Json creationLine(Ep ep, KQEventCallback cb, void* user) {
  Json line = kqstandin::journalEntry(epName(ep));
  line["cb"] = addressText(reinterpret_cast<void*>(cb));
  line["user"] = addressText(user);
  return line;
}

// "handle" is null when the script kept the handle from being written to the caller, even though
// the object itself exists.
void finishCreation(const Script& s, Json& line, const kqstandin::MediaObject& object,
                    int32_t status) {
  line["handle"] = object.handleWritten ? Json(addressText(object.handle)) : Json(nullptr);
  line["status"] = status;
  kqstandin::journal(s, line);
}

// Shared by the creations whose config is plain text. The scripted status does not steer the rest:
// the object is created and raiseCreationEvents is called for a negative status too. The journal
// line is written before that call, so it precedes whatever the events bring about.
int32_t createWithText(Ep ep, KQEventCallback cb, void* user, const char* config, void** handle) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(ep);
  auto object = kqstandin::createObject(s, ep, {cb, user}, handle);
  if (s.journaling()) {
    Json line = creationLine(ep, cb, user);
    line["config"] = textOrNull(config);
    line["configHex"] = hexOfText(config);
    finishCreation(s, line, *object, status);
  }
  kqstandin::raiseCreationEvents(s, ep, object);
  return status;
}

// Stores the scripted context value and returns what the journal should show for it. With a null
// pointer or mode kNothing the caller's variable keeps its old content and the journal gets null.
Json contextWritten(const Script& s, void** context) {
  if (!context || s.contextValue.mode == kqstandin::OutValue::kNothing)
    return nullptr;
  // kFixed takes the script's number as it is; the remaining case uses the token's address.
  uint64_t value = s.contextValue.mode == kqstandin::OutValue::kFixed
                       ? s.contextValue.value
                       : kqstandin::bitsOf(&kContextToken);
  *context = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
  return addressText(value);
}

void journalAudCapRead(const Script& s, void* handle, uint64_t units, void* buffer,
                       int32_t status) {
  Json line = kqstandin::journalEntry("KQMediaAudCapRead");
  line["handle"] = addressText(handle);
  // Written as text: a 64-bit count above 2^53 would lose digits in a reader that holds JSON
  // numbers as doubles.
  line["units"] = std::to_string(units);
  line["buffer"] = addressText(buffer);
  finishSetter(s, line, status, buffer, unitBytes(units));
}

// The picture replaces the previous one of the same object, which becomes
// invalid (and scribbled) now.
const KQLibString* storePicture(const Script& s, void* handle) {
  // Built before a lock is taken, which keeps the locked part down to the swap. A script with a
  // null picture yields a null pointer, and storing that still drops the previous picture.
  auto picture = s.picture.null ? nullptr : std::make_unique<kqstandin::BuiltString>(s.picture);
  // Taken before the move below. Moving the unique_ptr leaves the string where it is, so this
  // pointer stays good for as long as the new owner keeps the picture.
  const KQLibString* result = picture ? picture->get() : nullptr;
  kqstandin::Standin& standin = kqstandin::Standin::get();
  // A handle that names no live combine object still gets an answer: its picture goes to one
  // shared stray slot with its own mutex, where the next stray call replaces it.
  auto object = standin.find(kqstandin::Kind::kCombine, kqstandin::bitsOf(handle));
  if (object) {
    std::lock_guard<std::mutex> lock(object->mutex);
    object->answer = std::move(picture);
  } else {
    std::lock_guard<std::mutex> lock(standin.strayMutex);
    standin.strayPicture = std::move(picture);
  }
  return result;
}

// For events that have nothing to report beyond their name.
void journalLine(const Script& s, const char* fn) {
  if (s.journaling())
    kqstandin::journal(s, kqstandin::journalEntry(fn));
}

}  // namespace

extern "C" {

// A static object of this load of the library: constructed at the first
// KQContextInit after a load, so its destructor is registered then and runs
// before exit-time handlers registered earlier (or at the library's unload).
struct ExitWatch {
  // Looks the script up at destruction time; nothing is kept from the moment of construction.
  ~ExitWatch() {
    const Script& s = currentScript();
    if (s.journaling())
      kqstandin::journal(s, kqstandin::journalEntry("lib.exit"));
  }
};

// Loads the script anew on each call and before anything else, so the status, the context value
// and the journaling below already follow the new script. A load error does not change the status;
// it gets a line of its own after the call's line.
KQ_STANDIN_EXPORT int32_t KQ_CALL KQContextInit(int32_t param, void** context, const char* text) {
  std::string error;
  const Script& s =
      kqstandin::Standin::get().replaceScript(kqstandin::loadScriptFromEnvironment(&error));
  int32_t status = s.nextStatus(Ep::KQContextInit);
  // A block-scope static is constructed when control first reaches it. A script without exitWatch
  // thus registers no destructor, and further calls that come through here do not register a
  // second one.
  if (s.exitWatch) {
    static ExitWatch watch;
    (void)watch;
  }
  // Done outside the journaling test, because the caller needs the value whether or not the call
  // is journaled.
  Json written = contextWritten(s, context);
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQContextInit");
    line["param"] = param;
    line["text"] = textOrNull(text);
    line["textHex"] = hexOfText(text);
    line["context"] = written;
    line["status"] = status;
    kqstandin::journal(s, line);
  }
  if (!error.empty() && s.journaling()) {
    Json line = kqstandin::journalEntry("script.error");
    line["message"] = error;
    kqstandin::journal(s, line);
  }
  return status;
}

// Journals the call first, then stops what is left over, and returns after the late threads have
// been joined. onImageUnload also calls shutdown()->stop() before its join; this function does
// not.
KQ_STANDIN_EXPORT void KQ_CALL KQContextDone(void* context) {
  const Script& s = currentScript();
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQContextDone");
    line["context"] = addressText(context);
    kqstandin::journal(s, line);
  }
  kqstandin::stopLeftovers(s, true);
  // "afterRelease" raisers get their full delay: their late events are the
  // point of them.
  kqstandin::Standin::get().joinLateThreads();
}

// There is no status here: the device list is the result. The object owns the list, so the caller
// borrows the pointer and must not use it once the object drops its answer. A null list in the
// script returns null, yet the object is still created.
KQ_STANDIN_EXPORT const KQLibString* KQ_CALL KQMediaAudCapInit(void** handle) {
  const Script& s = currentScript();
  auto object = kqstandin::createObject(s, Ep::KQMediaAudCapInit, {}, handle);
  const KQLibString* list = nullptr;
  if (!s.deviceList.null) {
    std::lock_guard<std::mutex> lock(object->mutex);
    object->answer = std::make_unique<kqstandin::BuiltString>(s.deviceList);
    list = object->answer->get();
  }
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQMediaAudCapInit");
    line["handle"] = object->handleWritten ? Json(addressText(object->handle)) : Json(nullptr);
    line["result"] = addressText(list);
    kqstandin::journal(s, line);
  }
  return list;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaAudCapStart(void* handle, const KQLibString* device,
                                                     int32_t* bits, int32_t* samplerate,
                                                     int32_t* channels) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaAudCapStart);
  // Journaled before the sleep, so a test can see that the call is under way while it is still
  // held inside.
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQMediaAudCapStart");
    line["handle"] = addressText(handle);
    line["device"] = kqstandin::libStringJson(device);
    line["status"] = status;
    kqstandin::journal(s, line);
  }
  sleepIfScripted(s, Ep::KQMediaAudCapStart, handle);
  // A negative status leaves the three outputs untouched. Zero and positive values count as
  // success and fill those whose pointer is not null.
  if (status < 0)
    return status;
  if (bits)
    *bits = s.capFormat.bits;
  if (samplerate)
    *samplerate = s.capFormat.samplerate;
  if (channels)
    *channels = s.capFormat.channels;
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaAudCapRead(void* handle, uint64_t units, void* buffer,
                                                    int32_t* first, int64_t* second) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaAudCapRead);
  if (s.journaling())
    journalAudCapRead(s, handle, units, buffer, status);
  // Follows the journal line, whose "head" therefore shows the buffer as the caller passed it. It
  // also comes before the status test, so a failing read can still change the buffer.
  applyWriteBack(s, Ep::KQMediaAudCapRead, buffer, unitBytes(units));
  sleepIfScripted(s, Ep::KQMediaAudCapRead, handle);
  if (status < 0)
    return status;
  // Clamped because the output is 32 bits wide: 480 units stay 480, while 5000000000 becomes
  // 2147483647.
  auto asked = static_cast<int32_t>(std::min<uint64_t>(units, std::numeric_limits<int32_t>::max()));
  // The script's value wins; without one the call reports that all the units asked for were read.
  if (first)
    *first = s.readValues.first.value_or(asked);
  if (second)
    *second = s.readValues.second;
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaAudCapDone(void* handle) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaAudCapDone);
  // The status goes to the release as well as to the caller. The void releases below pass nullptr
  // in its place.
  kqstandin::releaseObject(s, Ep::KQMediaAudCapDone, handle, status);
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRawInit(KQEventCallback cb, void* user, const char* config,
                                                 void** handle) {
  return createWithText(Ep::KQMediaRawInit, cb, user, config, handle);
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRawSetJpg(void* handle, const void* data, int32_t value,
                                                   int64_t pass) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaRawSetJpg);
  if (s.journaling()) {
    Json line = setterLine(Ep::KQMediaRawSetJpg, handle, data);
    line["a"] = value;
    line["pass"] = std::to_string(pass);
    // No argument is taken as the data's length, so the 16 bytes are read only when the script's
    // readHead vouches for them; -1 leaves "head" out.
    finishSetter(s, line, status, data, s.readHead ? 16 : -1);
  }
  // With the size unknown, a scripted fill has no effect here and the scripted bytes are copied
  // unclipped.
  applyWriteBack(s, Ep::KQMediaRawSetJpg, data, -1);
  sleepIfScripted(s, Ep::KQMediaRawSetJpg, handle);
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRawSetYUV(void* handle, const void* frame, int32_t width,
                                                   int32_t height, int64_t pass) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaRawSetYUV);
  if (s.journaling()) {
    Json line = setterLine(Ep::KQMediaRawSetYUV, handle, frame);
    line["width"] = width;
    line["height"] = height;
    line["pass"] = std::to_string(pass);
    finishSetter(s, line, status, frame, yuvBytes(width, height));
  }
  // A 1280 x 720 frame bounds the write at 1382400 bytes. A zero or negative dimension gives -1,
  // which turns off the fill and the clipping.
  applyWriteBack(s, Ep::KQMediaRawSetYUV, frame, yuvBytes(width, height));
  sleepIfScripted(s, Ep::KQMediaRawSetYUV, handle);
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRawSetRGBA(void* handle, const void* data, int32_t a,
                                                    int32_t b, int32_t c, int64_t pass) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaRawSetRGBA);
  if (s.journaling()) {
    Json line = setterLine(Ep::KQMediaRawSetRGBA, handle, data);
    line["a"] = a;
    line["b"] = b;
    line["c"] = c;
    line["pass"] = std::to_string(pass);
    // None of a, b and c is used to work out a size, so the same readHead rule holds as in
    // KQMediaRawSetJpg.
    finishSetter(s, line, status, data, s.readHead ? 16 : -1);
  }
  applyWriteBack(s, Ep::KQMediaRawSetRGBA, data, -1);
  sleepIfScripted(s, Ep::KQMediaRawSetRGBA, handle);
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRawSetPCM(void* handle, const void* data, int32_t units,
                                                   int32_t a, int32_t b, int32_t c, int64_t pass) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaRawSetPCM);
  // Widened before multiplying, since 600000000 units are already 2400000000 bytes, too many for
  // int32_t. A negative count becomes -1, unknown, while 0 stays a known size and lets nothing be
  // written back.
  int64_t size = units >= 0 ? int64_t{units} * 4 : -1;
  if (s.journaling()) {
    Json line = setterLine(Ep::KQMediaRawSetPCM, handle, data);
    line["units"] = units;
    line["a"] = a;
    line["b"] = b;
    line["c"] = c;
    line["pass"] = std::to_string(pass);
    finishSetter(s, line, status, data, size);
  }
  applyWriteBack(s, Ep::KQMediaRawSetPCM, data, size);
  sleepIfScripted(s, Ep::KQMediaRawSetPCM, handle);
  return status;
}

KQ_STANDIN_EXPORT void KQ_CALL KQMediaRawDown(void* handle) {
  kqstandin::releaseObject(currentScript(), Ep::KQMediaRawDown, handle, nullptr);
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRecorderInit(KQEventCallback cb, void* user,
                                                      const char* config, void** handle) {
  return createWithText(Ep::KQMediaRecorderInit, cb, user, config, handle);
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaRecorderSetData(void* handle, const void* data,
                                                         int32_t length) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaRecorderSetData);
  // The length is in bytes here, not in four-byte units: 10 gives a head of 10 bytes and clips the
  // write-back at 10.
  int64_t size = length >= 0 ? length : -1;
  if (s.journaling()) {
    Json line = setterLine(Ep::KQMediaRecorderSetData, handle, data);
    line["length"] = length;
    finishSetter(s, line, status, data, size);
  }
  applyWriteBack(s, Ep::KQMediaRecorderSetData, data, size);
  sleepIfScripted(s, Ep::KQMediaRecorderSetData, handle);
  return status;
}

KQ_STANDIN_EXPORT void KQ_CALL KQMediaRecorderDown(void* handle) {
  kqstandin::releaseObject(currentScript(), Ep::KQMediaRecorderDown, handle, nullptr);
}

// Follows the same steps as createWithText, in the same order; it stands apart because its config
// is a library string and is journaled through libStringJson.
KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaCombineInit(KQEventCallback cb, void* user,
                                                     const KQLibString* config, void** handle) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaCombineInit);
  auto object = kqstandin::createObject(s, Ep::KQMediaCombineInit, {cb, user}, handle);
  if (s.journaling()) {
    Json line = creationLine(Ep::KQMediaCombineInit, cb, user);
    line["config"] = kqstandin::libStringJson(config);
    finishCreation(s, line, *object, status);
  }
  kqstandin::raiseCreationEvents(s, Ep::KQMediaCombineInit, object);
  return status;
}

KQ_STANDIN_EXPORT const KQLibString* KQ_CALL KQMediaCombineGetJpg(void* handle) {
  const Script& s = currentScript();
  // Replaces the picture before the sleep, so the previous one is already invalid while this call
  // is still inside. A further call on the same handle likewise ends the life of the picture
  // returned here.
  const KQLibString* picture = storePicture(s, handle);
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQMediaCombineGetJpg");
    line["handle"] = addressText(handle);
    line["result"] = addressText(picture);
    kqstandin::journal(s, line);
  }
  sleepIfScripted(s, Ep::KQMediaCombineGetJpg, handle);
  return picture;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaCombineAddBackImg(void* handle,
                                                           const KQLayerRecord* layer) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaCombineAddBackImg);
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQMediaCombineAddBackImg");
    line["handle"] = addressText(handle);
    // The record helpers are called for a non-null layer alone; a null one is journaled as null in
    // both fields.
    line["record"] = layer ? kqstandin::layerRecordJson(layer) : Json(nullptr);
    line["planes"] = layer ? kqstandin::layerPlanesJson(layer) : Json(nullptr);
    line["status"] = status;
    kqstandin::journal(s, line);
  }
  sleepIfScripted(s, Ep::KQMediaCombineAddBackImg, handle);
  return status;
}

KQ_STANDIN_EXPORT int32_t KQ_CALL KQMediaCombineProc(void* handle, const KQLayerList* layers) {
  const Script& s = currentScript();
  int32_t status = s.nextStatus(Ep::KQMediaCombineProc);
  if (s.journaling()) {
    Json line = kqstandin::journalEntry("KQMediaCombineProc");
    Json records;
    line["handle"] = addressText(handle);
    // Fills records through the pointer, so it has to come before the move on the next line.
    line["list"] = kqstandin::layerListJson(layers, &records);
    line["records"] = std::move(records);
    line["status"] = status;
    kqstandin::journal(s, line);
  }
  sleepIfScripted(s, Ep::KQMediaCombineProc, handle);
  return status;
}

// Takes no handle and has no scripted status, sleep or events: the journal line is its whole
// effect.
KQ_STANDIN_EXPORT void KQ_CALL KQMediaCombineSetYFlip(void) {
  journalLine(currentScript(), "KQMediaCombineSetYFlip");
}

KQ_STANDIN_EXPORT void KQ_CALL KQMediaCombineDone(void* handle) {
  kqstandin::releaseObject(currentScript(), Ep::KQMediaCombineDone, handle, nullptr);
}

}  // extern "C"

// Compares the type of each listed function with its name##_t type while compiling, so a changed
// parameter or return type stops the build instead of corrupting a call at run time.
#define KQ_STANDIN_CHECK_SIGNATURE(name)                   \
  static_assert(std::is_same_v<decltype(&name), name##_t>, \
                #name " must keep the signature the addon calls it with");
KQ_ENTRY_POINTS(KQ_STANDIN_CHECK_SIGNATURE)
#undef KQ_STANDIN_CHECK_SIGNATURE

namespace kqstandin {

// Runs while the image is being loaded, before a KQContextInit can have replaced the script, so
// currentScript() must be able to answer by then.
void onImageLoad() {
  journalLine(currentScript(), "lib.load");
}

// The late threads are joined before this returns, because the image's code may be unmapped right
// afterwards and a thread still running in it would crash. "lib.unload" is written after the join,
// so those threads can add no line behind it.
void onImageUnload() {
  const Script& s = currentScript();
  stopLeftovers(s, true);
  Standin::get().shutdown()->stop();
  Standin::get().joinLateThreads();
  journalLine(s, "lib.unload");
}

// Does the work of onImageUnload without joining: the late threads are detached, and the count of
// active raisers is watched instead. With threadsGone set, it gets past the first test only when
// that count is zero.
void onImageUnloadUnderLoaderLock(bool threadsGone) {
  // At process exit Windows has ended the other threads wherever they were.
  // A raiser ended mid-series may have held any lock, the heap's included,
  // so then nothing is touched, not even the journal: it would hang.
  if (threadsGone && activeRaiserThreads() > 0)
    return;
  const Script& s = currentScript();
  stopLeftovers(s, false);
  Standin::get().shutdown()->stop();
  Standin::get().detachLateThreads();
  // Bounded: a thread the process ended mid-event never counts itself out.
  for (int waited = 0; !threadsGone && activeRaiserThreads() > 0 && waited < 5000; ++waited) {
    // Up to 5000 rounds of at least a millisecond, so about five seconds or more at worst. The
    // unload line is then written even if a raiser is still counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  journalLine(s, "lib.unload");
}

}  // namespace kqstandin
