#include "audio/audio_capture.h"

#include <string>

#include "core/args.h"
#include "core/exit_guard.h"
#include "core/log.h"
#include "instances/registry.h"
#include "library/ansi.h"
#include "library/lib_string.h"

namespace kqmedia {

namespace {

constexpr KindMask kAudCap = kindBit(AudCapTraits::kKind);

// The release step: hands the library's capture object back and frees the
// record. Its status is not passed on.
void releaseAudCap(void* object, const ProcessLock&) {
  auto* capture = static_cast<KQMediaAudCap*>(object);
  if (!capture->m_context) {
    logMessage("done m_context empty error");
  } else if (capture->m_handle && capture->m_context->m_KQMediaAudCapDone) {
    capture->m_context->m_KQMediaAudCapDone(capture->m_handle);
  }
  delete capture;
}

// The device list, copied by its length; an absent list is empty. False when
// the library has no KQMediaAudCapInit (the caller logs why and releases).
bool fetchDeviceList(KQMediaAudCap& capture, std::string& list) {
  if (!capture.m_context->m_KQMediaAudCapInit)
    return false;
  list = std::string(readLibString(capture.m_context->m_KQMediaAudCapInit(&capture.m_handle)));
  return true;
}

// Lists the devices into `list` and registers a live capture for them; 0,
// with the capture released, when there is no context or no list.
InstanceHandle openCapture(const ProcessLock& lock, napi_env env, std::string& list) {
  auto* capture = new KQMediaAudCap();
  if (!g_mediaContext) {
    logMessage("deviceList m_context empty error");
    logMessage("init error");
    releaseAudCap(capture, lock);
    return 0;
  }
  capture->m_context = g_mediaContext;
  if (!fetchDeviceList(*capture, list)) {
    logMessage("deviceList empty error");
    releaseAudCap(capture, lock);
    return 0;
  }
  if (list.empty()) {
    logMessage("deviceList empty error");
    logMessage("init error");
    releaseAudCap(capture, lock);
    return 0;
  }
  logMessage("list device %s", list.c_str());
  logMessage("toGBk device %s", utf8ToAnsi(list.c_str()).c_str());

  InstanceHandle handle =
      instanceRegistry().reserve(lock, AudCapTraits::kKind, capture, releaseAudCap);
  instanceRegistry().watchEnvironment(lock, handle, env);
  instanceRegistry().makeLive(lock, handle);
  // Where a library makes its static objects (core/exit_guard.h).
  exit_guard::rearmAfterCreation(kindBit(AudCapTraits::kKind));
  return handle;
}

// The capture instance that a handle names, or a null lease. Handles are read
// with handleFromValue, so a fraction or an out-of-range number names nothing.
InstanceLease acquireCapture(int64_t handle) {
  return instanceRegistry().acquire(handle, kAudCap);
}

}  // namespace

Napi::Value mediaAudCapInit(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::string list;
  InstanceHandle handle = 0;
  {
    ProcessLock lock;
    handle = openCapture(lock, env, list);
  }
  if (handle == 0)
    return Napi::Number::New(env, 0);
  // Outside the lock: JavaScript may call anything from the callback,
  // contextDone included.
  info[0].As<Napi::Function>().Call({Napi::String::New(env, list.c_str())});
  if (env.IsExceptionPending()) {
    // The caller gets the exception, never the handle, so nothing could
    // close the capture: it goes now, its KQMediaAudCapDone included (unless
    // the callback closed it already). The exception stays as it is.
    ProcessLock lock;
    instanceRegistry().release(lock, static_cast<int64_t>(handle), kAudCap, env);
    return Napi::Number::New(env, 0);
  }
  return Napi::Number::New(env, static_cast<double>(handle));
}

Napi::Value mediaAudCapStart(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int64_t handle = handleFromValue(info[0]);
  std::string device = toUtf8(info[1]);
  logMessage("audDevice %s", device.c_str());
  InstanceLease lease = acquireCapture(handle);
  if (!lease)
    return statusValue(env, 0);

  auto* capture = lease.as<KQMediaAudCap>();
  if (!capture->m_context) {
    logMessage("start m_context empty error");
    logMessage("start error");
    return statusValue(env, -1);
  }
  if (!capture->m_handle) {
    logMessage("start m_handle empty error");
    logMessage("start error");
    return statusValue(env, -1);
  }
  int32_t bits = 0, samplerate = 0, channels = 0, status = 0;
  if (capture->m_context->m_KQMediaAudCapStart) {
    KQLibString name(device);
    status = capture->m_context->m_KQMediaAudCapStart(capture->m_handle, &name, &bits, &samplerate,
                                                      &channels);
    if (status < 0) {
      logMessage("start error");
      return statusValue(env, status);
    }
    logMessage("m_KQMediaAudCapStart bits:%d samplerate:%d channels:%d", bits, samplerate,
               channels);
  }
  logMessage("mediaAudCapStart bits:%d samplerate:%d channels:%d", bits, samplerate, channels);
  lease.reset();
  info[2].As<Napi::Function>().Call({Napi::Number::New(env, bits),
                                     Napi::Number::New(env, samplerate),
                                     Napi::Number::New(env, channels)});
  return statusValue(env, status);
}

Napi::Value mediaAudCapRead(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  InstanceLease lease = acquireCapture(handleFromValue(info[0]));
  if (!lease) {
    logMessage("mediaAudCapRead null, error");
    return statusValue(env, -1);
  }
  BufferView buffer = toBuffer(info[1]);
  int32_t first = 0;
  int64_t second = 0;

  auto* capture = lease.as<KQMediaAudCap>();
  if (!capture->m_context) {
    logMessage("read m_context empty error");
    logMessage("read error");
    return statusValue(env, -1);
  }
  if (!capture->m_handle) {
    logMessage("read m_handle empty error");
    logMessage("read error");
    return statusValue(env, -1);
  }
  int32_t status = 0;
  if (capture->m_context->m_KQMediaAudCapRead) {
    // The buffer's own memory, in whole 4-byte units.
    status = capture->m_context->m_KQMediaAudCapRead(capture->m_handle, buffer.length / 4,
                                                     buffer.data, &first, &second);
    if (status < 0) {
      logMessage("read error");
      return statusValue(env, status);
    }
  }
  lease.reset();
  info[2].As<Napi::Function>().Call(
      {Napi::Number::New(env, first), Napi::Number::New(env, static_cast<double>(second))});
  return statusValue(env, status);
}

Napi::Value mediaAudCapDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<AudCapTraits>(info);
}

}  // namespace kqmedia
