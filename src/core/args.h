// Shared steps of the handlers: argument kind tests and conversions that
// follow node-addon-api's rules without exceptions (a failed conversion
// leaves a JavaScript exception pending and yields 0 or empty).
#pragma once

#include <napi.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/type_error.h"

namespace kqmedia {

// 0 for anything but a number, with the exception pending.
inline int32_t toInt32(const Napi::Value& v) {
  if (!v.IsNumber()) {
    throwTypeError(v.Env(), "A number was expected");
    return 0;
  }
  return v.As<Napi::Number>().Int32Value();
}
inline int64_t toInt64(const Napi::Value& v) {
  if (!v.IsNumber()) {
    throwTypeError(v.Env(), "A number was expected");
    return 0;
  }
  return v.As<Napi::Number>().Int64Value();
}

// The UTF-8 bytes of a string argument, the empty string for anything else
// (with the exception pending).
inline std::string toUtf8(const Napi::Value& v) {
  if (!v.IsString()) {
    throwTypeError(v.Env(), "A string was expected");
    return std::string();
  }
  return v.As<Napi::String>().Utf8Value();
}

inline Napi::Value statusValue(Napi::Env env, int32_t status) {
  napi_value value = nullptr;
  napi_create_int32(env, status, &value);
  return Napi::Value(env, value);
}

// The kinds that handlers test before reading an argument. ArrayBufferData
// reads only the address (the length is left unset), which the setters that
// hand the library no length save a call on.
enum class ArgKind { Number, ArrayBuffer, ArrayBufferData };

// An ArrayBuffer argument's memory, lent in place for one call.
struct BufferView {
  void* data;
  size_t length;
};

inline BufferView toBuffer(const Napi::Value& v) {
  Napi::ArrayBuffer buffer = v.As<Napi::ArrayBuffer>();
  return {buffer.Data(), buffer.ByteLength()};
}

// One argument tested and read in a single Node-API call: the status of the
// read tells the kind, so the hot setters pay one call per argument. Left
// uninitialised on purpose: only the fields a read filled are used, and
// zeroing the setters' arrays on every call cost more than the reads.
struct ArgValue {
  double number;
  BufferView buffer;
};

inline bool readArg(napi_env env, napi_value value, ArgKind kind, ArgValue& out) {
  if (kind == ArgKind::Number)
    return napi_get_value_double(env, value, &out.number) == napi_ok;
  size_t* length = kind == ArgKind::ArrayBuffer ? &out.buffer.length : nullptr;
  return napi_get_arraybuffer_info(env, value, &out.buffer.data, length) == napi_ok;
}

// The arguments of one call to a direct handler (the hot setters, for which
// node-addon-api's wrapper would be a tenth of the cost), collected once and
// read by position as the wrapper would read them: the first N values,
// `undefined` for any the caller did not pass, the rest ignored.
template <size_t N>
struct CallArgs {
  CallArgs(napi_env e, napi_callback_info info) : env(e) {
    size_t argc = N;
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  }
  napi_env env;
  napi_value argv[N];
};

// Reads the arguments in order, their kinds fixed at compile time so that
// the reads are unrolled; the index of the first of the wrong kind, or -1
// when all fit.
template <ArgKind... Kinds>
int readArgs(const CallArgs<sizeof...(Kinds)>& call, ArgValue (&out)[sizeof...(Kinds)]) {
  int index = 0;
  bool all = ((readArg(call.env, call.argv[index], Kinds, out[index]) && (++index, true)) && ...);
  return all ? -1 : index;
}

// The conversions Node-API applies to a number, on a value already read:
// ToInt32 (modulo 2^32, non-finite values give 0) ...
inline int32_t numberToInt32(double d) {
  // Values already in range (the usual case) truncate directly.
  if (d > -2147483649.0 && d < 2147483648.0)
    return static_cast<int32_t>(d);
  if (!std::isfinite(d))
    return 0;
  double wrapped = std::fmod(std::trunc(d), 4294967296.0);
  if (wrapped < 0)
    wrapped += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

// ... and the 64-bit one (non-finite values give 0, the rest saturate).
inline int64_t numberToInt64(double d) {
  if (!std::isfinite(d))
    return 0;
  if (d >= 9223372036854775808.0)
    return INT64_MAX;
  if (d <= -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<int64_t>(d);
}

}  // namespace kqmedia
