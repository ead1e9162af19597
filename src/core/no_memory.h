// Allocation failures in the handlers. The addon allocates with the
// standard library, whose allocations throw std::bad_alloc when memory runs
// out (a limited address space, a list of layers that does not fit); one
// that left a handler would end the process. Every function the addon hands
// the host is wrapped here, so the call throws a JavaScript Error instead
// (code ERR_MEMORY_ALLOCATION_FAILED, as Node.js names the same failure), and
// everything the handler held (the process lock, its leases) is given back
// on the way out.
#pragma once

#include <node_api.h>

#include <new>

namespace kqmedia {

// The Error, unless an exception is already pending (that one stays).
inline void throwNoMemory(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok || pending)
    return;
  napi_throw_error(env, "ERR_MEMORY_ALLOCATION_FAILED", "kqmedia: out of memory");
}

// A Node-API callback with its allocation failures thrown as the Error.
template <napi_callback handler>
napi_value withoutBadAlloc(napi_env env, napi_callback_info info) {
  try {
    return handler(env, info);
  } catch (const std::bad_alloc&) {
    throwNoMemory(env);
    return nullptr;
  }
}

}  // namespace kqmedia
