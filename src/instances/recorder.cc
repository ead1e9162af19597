/*
 * Entry points that create a recorder, push blocks of bytes into it and release it. Init and done
 * defer to shared handlers, while the write checks its own arguments before pushing.
 */
#include "instances/recorder.h"

#include "instances/push_calls.h"

namespace kqmedia {

Napi::Value mediaRecoderInit(const Napi::CallbackInfo& info) {
  return runInitHandler<KQMediaRecorder>(info);
}

napi_value mediaRecoderWrite(napi_env env, napi_callback_info info) {
  CallArgs<3> call(env, info);
  ArgValue args[3];
  if (readArgs<ArgKind::Number, ArgKind::ArrayBuffer, ArgKind::Number>(call, args) >= 0) {
    logMessage("parameter error");
    return statusValue(env, -1);
  }
  // Only a recorder's handle gets a lease here, and 0 or a fraction such as 2.5 gets none. The
  // lease lasts until the return, so the instance stays held during the push.
  InstanceLease lease =
      instanceRegistry().acquire(handleFromNumber(args[0].number), kindBit(KQMediaRecorder::kKind));
  if (!lease) {
    logMessage("handle null, error");
    return statusValue(env, -1);
  }
  BufferView data = args[1].buffer;
  int32_t length = numberToInt32(args[2].number);
  // The library reads `length` bytes from the block: never past its end.
  if (length < 0 || static_cast<size_t>(length) > data.length) {
    // With a 4-byte buffer, 5 is refused, while 4 and 0 pass.
    logMessage("setData length error %d", length);
    return statusValue(env, -1);
  }
  PushArgs push;
  push.bytes = static_cast<const uint8_t*>(data.data);
  push.length = static_cast<size_t>(length);
  int32_t status = runPushNow(lease, kStepWrite, push);
  if (status < 0)
    logMessage("setData error %d", status);
  return statusValue(env, status);
}

Napi::Value mediaRecoderDone(const Napi::CallbackInfo& info) {
  return runDoneHandler<RecorderTraits>(info);
}

}  // namespace kqmedia
