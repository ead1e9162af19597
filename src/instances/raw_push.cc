#include "instances/raw_push.h"

#include <climits>
#include <cstdint>

#include "instances/push_calls.h"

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

  PushArgs push;
  push.bytes = static_cast<const uint8_t*>(picture.data);
  push.length = static_cast<size_t>(length);
  push.pass = pass;
  return statusValue(env, runPushNow(lease, kStepPushJpeg, push));
}

Napi::Value mediaRawSetYUV(const Napi::CallbackInfo& info) {
  if (!info[0].IsNumber())
    return statusValue(info.Env(), -1);
  InstanceLease lease = instanceRegistry().acquire(info[0], kindBit(KQMediaRawPush::kKind));
  if (!lease) {
    logMessage("handle null, error");
    return statusValue(info.Env(), -1);
  }
  PushArgs push;
  push.numbers[0] = toInt32(info[1]);
  push.numbers[1] = toInt32(info[2]);
  push.pass = toInt64(info[3]);
  return statusValue(info.Env(), runPushNow(lease, kStepPushYuv, push));
}

namespace {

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

  PushArgs push;
  push.bytes = static_cast<const uint8_t*>(data);
  push.numbers[0] = a;
  push.numbers[1] = b;
  push.numbers[2] = c;
  push.pass = pass;
  return statusValue(env, runPushNow(lease, kStepPushRgba, push));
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
  // The library is told how many whole 4-byte units the buffer holds.
  size_t units = samples.length / 4;
  if (units > static_cast<size_t>(INT32_MAX)) {
    logMessage("mediaRawSetPCM 1 length error");
    return statusValue(env, -1);
  }
  PushArgs push;
  push.bytes = static_cast<const uint8_t*>(samples.data);
  push.length = units * 4;
  push.numbers[0] = numberToInt32(args[2].number);
  push.numbers[1] = numberToInt32(args[3].number);
  push.numbers[2] = numberToInt32(args[4].number);
  push.pass = numberToInt64(args[5].number);
  return statusValue(env, runPushNow(lease, kStepPushPcm, push));
}

Napi::Value mediaRawDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<RawPushTraits>(info);
}

}  // namespace kqmedia
