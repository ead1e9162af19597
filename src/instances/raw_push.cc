#include "instances/raw_push.h"

#include <climits>

#include "instances/frame_source.h"

namespace kqmedia {

namespace {

constexpr ArgKind kNum = ArgKind::Number;
constexpr ArgKind kBuf = ArgKind::ArrayBuffer;
constexpr ArgKind kData = ArgKind::ArrayBufferData;

// The setters' shared opening: kinds in table order, then the instance. Null
// lease (with its log line written) when the call must answer -1.
template <ArgKind... Kinds>
InstanceLease openSetter(const CallArgs<sizeof...(Kinds)>& call, const char* name,
                         ArgValue (&args)[sizeof...(Kinds)]) {
  int wrong = readArgs<Kinds...>(call, args);
  if (wrong >= 0) {
    logMessage("%s %d parameter error", name, wrong);
    return InstanceLease();
  }
  InstanceLease lease =
      instanceRegistry().acquire(handleFromNumber(args[0].number), kindBit(KQMediaRawPush::kKind));
  if (!lease)
    logMessage("handle null, error");
  return lease;
}

KQMediaRawPush* rawPush(const InstanceLease& lease) {
  return leasedInstance<KQMediaRawPush>(lease);
}

// width × height × 3 / 2 as the frame source's files are laid out; -1 when the
// product is negative or leaves the signed 32-bit range.
int64_t yuvFrameSize(int32_t width, int32_t height) {
  int64_t area = static_cast<int64_t>(width) * height;
  if (area < 0 || area > INT32_MAX / 3)
    return -1;
  return area * 3 / 2;
}

}  // namespace

Napi::Value mediaRawInit(const Napi::CallbackInfo& info) {
  return runInitHandler<KQMediaRawPush>(info);
}

napi_value mediaRawSetJpg(napi_env env, napi_callback_info info) {
  CallArgs<4> call(env, info);
  ArgValue args[4];
  InstanceLease lease = openSetter<kNum, kBuf, kNum, kNum>(call, "mediaRawSetJpg", args);
  if (!lease)
    return statusValue(env, -1);
  BufferView picture = args[1].buffer;
  int32_t length = numberToInt32(args[2].number);
  int64_t pass = numberToInt64(args[3].number);
  // The length is the only size the library receives, so it is the byte
  // count the call lends: never past the buffer's end.
  if (length < 0 || static_cast<size_t>(length) > picture.length) {
    logMessage("setJpg length error %d", length);
    return statusValue(env, -1);
  }

  KQMediaRawPush* raw = rawPush(lease);
  int32_t status = -1;
  if (raw->m_context && raw->m_context->m_KQMediaRawSetJpg) {
    status = raw->m_context->m_KQMediaRawSetJpg(raw->m_handle, picture.data, length, pass);
  }
  return statusValue(env, status);
}

Napi::Value mediaRawSetYUV(const Napi::CallbackInfo& info) {
  if (!info[0].IsNumber())
    return statusValue(info.Env(), -1);
  InstanceLease lease = instanceRegistry().acquire(info[0], kindBit(KQMediaRawPush::kKind));
  if (!lease) {
    logMessage("handle null, error");
    return statusValue(info.Env(), -1);
  }
  int32_t width = toInt32(info[1]);
  int32_t height = toInt32(info[2]);
  int64_t pass = toInt64(info[3]);

  // The frame is read whether or not the library is then called.
  std::unique_lock<std::mutex> frameLock;
  const uint8_t* frame = readNextFrame(yuvFrameSize(width, height), frameLock);
  KQMediaRawPush* raw = rawPush(lease);
  int32_t status = -1;
  if (frame && raw->m_context && raw->m_context->m_KQMediaRawSetYUV) {
    status = raw->m_context->m_KQMediaRawSetYUV(raw->m_handle, frame, width, height, pass);
  }
  if (status < 0)
    logMessage("setYUV error %d", status);
  return statusValue(info.Env(), status);
}

namespace {

// The bytes a width × height picture of 4-byte pixels, `stride` bytes a row,
// spans from its first byte; -1 for sizes that make no such picture.
int64_t rgbaSpan(int32_t width, int32_t height, int32_t stride) {
  if (width < 0 || height < 0 || static_cast<int64_t>(stride) < 4 * static_cast<int64_t>(width))
    return -1;
  if (height == 0)
    return 0;
  return (static_cast<int64_t>(height) - 1) * stride + 4 * static_cast<int64_t>(width);
}

// Both RGBA setters: the bare one hands the library its three integers as
// they are (whatever the library makes of them); the object layer's reads
// them as width, height and stride and refuses a picture past the memory.
template <bool kMeasured>
napi_value setRgba(napi_env env, napi_callback_info info, const char* name) {
  CallArgs<6> call(env, info);
  ArgValue args[6];
  InstanceLease lease = openSetter < kNum, kMeasured ? kBuf : kData, kNum, kNum, kNum,
                kNum > (call, name, args);
  if (!lease)
    return statusValue(env, -1);
  void* data = args[1].buffer.data;
  int32_t a = numberToInt32(args[2].number);
  int32_t b = numberToInt32(args[3].number);
  int32_t c = numberToInt32(args[4].number);
  int64_t pass = numberToInt64(args[5].number);
  if (kMeasured) {
    // The length is the engine's, read in the same call as the address.
    int64_t span = rgbaSpan(a, b, c);
    if (span < 0 || static_cast<uint64_t>(span) > args[1].buffer.length) {
      logMessage("setRGBA size error %d %d %d", a, b, c);
      return statusValue(env, -1);
    }
  }

  KQMediaRawPush* raw = rawPush(lease);
  int32_t status = -1;
  if (raw->m_context && raw->m_context->m_KQMediaRawSetRGBA) {
    status = raw->m_context->m_KQMediaRawSetRGBA(raw->m_handle, data, a, b, c, pass);
  }
  if (status < 0)
    logMessage("m_KQMediaRawSetRGBA error %d", status);
  return statusValue(env, status);
}

}  // namespace

napi_value mediaRawSetRGBA(napi_env env, napi_callback_info info) {
  return setRgba<false>(env, info, "mediaRawSetRGBA");
}

napi_value pushRgbaMeasured(napi_env env, napi_callback_info info) {
  return setRgba<true>(env, info, "pushRgba");
}

napi_value mediaRawSetPCM(napi_env env, napi_callback_info info) {
  CallArgs<6> call(env, info);
  ArgValue args[6];
  InstanceLease lease =
      openSetter<kNum, kBuf, kNum, kNum, kNum, kNum>(call, "mediaRawSetPCM", args);
  if (!lease)
    return statusValue(env, -1);
  BufferView samples = args[1].buffer;
  int32_t a = numberToInt32(args[2].number);
  int32_t b = numberToInt32(args[3].number);
  int32_t c = numberToInt32(args[4].number);
  int64_t pass = numberToInt64(args[5].number);

  // The library is told how many whole 4-byte units the buffer holds.
  size_t units = samples.length / 4;
  if (units > static_cast<size_t>(INT32_MAX)) {
    logMessage("mediaRawSetPCM 1 length error");
    return statusValue(env, -1);
  }
  KQMediaRawPush* raw = rawPush(lease);
  if (!raw->m_context || !raw->m_context->m_KQMediaRawSetPCM)
    return statusValue(env, -1);
  int32_t status = raw->m_context->m_KQMediaRawSetPCM(raw->m_handle, samples.data,
                                                      static_cast<int32_t>(units), a, b, c, pass);
  if (status < 0)
    logMessage("m_KQMediaRawSetPCM error");
  return statusValue(env, status);
}

Napi::Value mediaRawDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<RawPushTraits>(info);
}

}  // namespace kqmedia
