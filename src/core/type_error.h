// The one way the addon raises a TypeError of its own.
#pragma once

#include <node_api.h>

namespace kqmedia {

// A TypeError with the message, unless an exception is already pending: that
// one stays the one the caller sees, as it does when a second read fails
// under Node. Reads of the wrong kind fail through it rather than being left
// to the host (Node's reads fail with this TypeError, but other Node-API
// hosts convert instead: Deno's 32-bit read takes "4" as 4 and throws
// nothing), and so do Node-API calls that failed without an exception.
inline void throwTypeError(napi_env env, const char* message) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok || pending)
    return;
  napi_value text = nullptr;
  napi_value error = nullptr;
  napi_create_string_utf8(env, message, NAPI_AUTO_LENGTH, &text);
  napi_create_type_error(env, nullptr, text, &error);
  napi_throw(env, error);
}

}  // namespace kqmedia
