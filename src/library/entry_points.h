// The media library's entry points: their signatures and the order in which
// the context resolves them. The library is closed; these declarations are the
// whole contract, so the stand-in library is built against them too.
//
// The prefix KQ marks what the addon shares with the library across these
// entry points: the entry points and their types, KQ_CALL, the event
// callback, and the structures that cross (KQLibString, KQLayerRecord,
// KQLayerList). Those stay in the global namespace, as a library's own
// declarations would be. The other KQ names are the classes whose objects
// stand for the library's own (KQMediaContext, KQMediaBase and the instance
// classes), named as the library names them. Everything else is the addon's
// own, in namespace kqmedia and without the prefix.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define KQ_CALL __stdcall
#else
#define KQ_CALL
#endif

struct KQLibString;
struct KQLayerRecord;
struct KQLayerList;

// The library hands this back to the addon on any of its threads.
using KQEventCallback = void(KQ_CALL*)(void* user, int32_t first, int32_t second, const char* text);

using KQContextInit_t = int32_t(KQ_CALL*)(int32_t param, void** context, const char* text);
using KQContextDone_t = void(KQ_CALL*)(void* context);
using KQMediaAudCapInit_t = const KQLibString*(KQ_CALL*)(void** handle);
using KQMediaAudCapStart_t = int32_t(KQ_CALL*)(void* handle, const KQLibString* device,
                                               int32_t* bits, int32_t* samplerate,
                                               int32_t* channels);
using KQMediaAudCapRead_t = int32_t(KQ_CALL*)(void* handle, uint64_t units, void* buffer,
                                              int32_t* first, int64_t* second);
using KQMediaAudCapDone_t = int32_t(KQ_CALL*)(void* handle);
using KQMediaRawInit_t = int32_t(KQ_CALL*)(KQEventCallback cb, void* user, const char* config,
                                           void** handle);
using KQMediaRawSetJpg_t = int32_t(KQ_CALL*)(void* handle, const void* data, int32_t value,
                                             int64_t pass);
using KQMediaRawSetYUV_t = int32_t(KQ_CALL*)(void* handle, const void* frame, int32_t width,
                                             int32_t height, int64_t pass);
using KQMediaRawSetRGBA_t = int32_t(KQ_CALL*)(void* handle, const void* data, int32_t a, int32_t b,
                                              int32_t c, int64_t pass);
using KQMediaRawSetPCM_t = int32_t(KQ_CALL*)(void* handle, const void* data, int32_t units,
                                             int32_t a, int32_t b, int32_t c, int64_t pass);
using KQMediaRawDown_t = void(KQ_CALL*)(void* handle);
using KQMediaRecorderInit_t = int32_t(KQ_CALL*)(KQEventCallback cb, void* user, const char* config,
                                                void** handle);
using KQMediaRecorderSetData_t = int32_t(KQ_CALL*)(void* handle, const void* data, int32_t length);
using KQMediaRecorderDown_t = void(KQ_CALL*)(void* handle);
using KQMediaCombineInit_t = int32_t(KQ_CALL*)(KQEventCallback cb, void* user,
                                               const KQLibString* config, void** handle);
using KQMediaCombineGetJpg_t = const KQLibString*(KQ_CALL*)(void* handle);
using KQMediaCombineAddBackImg_t = int32_t(KQ_CALL*)(void* handle, const KQLayerRecord* layer);
using KQMediaCombineProc_t = int32_t(KQ_CALL*)(void* handle, const KQLayerList* layers);
// Resolved so that an incomplete library is refused; nothing calls it.
using KQMediaCombineSetYFlip_t = void(KQ_CALL*)(void);
using KQMediaCombineDone_t = void(KQ_CALL*)(void* handle);

// Every entry point, in the order of resolution.
#define KQ_ENTRY_POINTS(X)    \
  X(KQContextInit)            \
  X(KQContextDone)            \
  X(KQMediaAudCapInit)        \
  X(KQMediaAudCapStart)       \
  X(KQMediaAudCapRead)        \
  X(KQMediaAudCapDone)        \
  X(KQMediaRawInit)           \
  X(KQMediaRawSetJpg)         \
  X(KQMediaRawSetYUV)         \
  X(KQMediaRawSetRGBA)        \
  X(KQMediaRawSetPCM)         \
  X(KQMediaRawDown)           \
  X(KQMediaRecorderInit)      \
  X(KQMediaRecorderSetData)   \
  X(KQMediaRecorderDown)      \
  X(KQMediaCombineInit)       \
  X(KQMediaCombineGetJpg)     \
  X(KQMediaCombineAddBackImg) \
  X(KQMediaCombineProc)       \
  X(KQMediaCombineSetYFlip)   \
  X(KQMediaCombineDone)
