// Shared steps of the handlers: argument kind tests and conversions that
// follow node-addon-api's rules without exceptions (a failed conversion
// leaves a JavaScript exception pending and yields 0 or empty).
#pragma once

#include <napi.h>

#include <cstdint>
#include <string>

inline bool isNumber(const Napi::Value& v) { return v.IsNumber(); }
inline bool isString(const Napi::Value& v) { return v.IsString(); }
inline bool isFunction(const Napi::Value& v) { return v.IsFunction(); }
// Only a plain ArrayBuffer: typed arrays, DataViews and Buffers are views.
inline bool isArrayBuffer(const Napi::Value& v) { return v.IsArrayBuffer(); }

inline int32_t toInt32(const Napi::Value& v) { return v.As<Napi::Number>().Int32Value(); }
inline int64_t toInt64(const Napi::Value& v) { return v.As<Napi::Number>().Int64Value(); }

// The UTF-8 bytes of a string argument, the empty string for anything else
// (with the exception pending).
inline std::string toUtf8(const Napi::Value& v) { return v.As<Napi::String>().Utf8Value(); }

inline Napi::Value statusValue(Napi::Env env, int32_t status) {
  return Napi::Number::New(env, status);
}

// The kinds that handlers test before reading an argument.
enum class ArgKind { Number, ArrayBuffer };

inline bool hasKind(const Napi::Value& v, ArgKind kind) {
  return kind == ArgKind::Number ? isNumber(v) : isArrayBuffer(v);
}

// Index of the first argument whose kind is wrong, or -1 when all fit.
template <size_t N>
int firstWrongKind(const Napi::CallbackInfo& info, const ArgKind (&kinds)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (!hasKind(info[i], kinds[i])) return static_cast<int>(i);
  }
  return -1;
}

// An ArrayBuffer argument's memory, lent in place for one call.
struct BufferView {
  void* data = nullptr;
  size_t length = 0;
};

inline BufferView toBuffer(const Napi::Value& v) {
  Napi::ArrayBuffer buffer = v.As<Napi::ArrayBuffer>();
  return {buffer.Data(), buffer.ByteLength()};
}
