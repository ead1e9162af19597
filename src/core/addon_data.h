// The addon's state in one JavaScript environment (the main thread or a
// worker), made when the module registers there and freed by Node with the
// environment. It holds the environment's one instance-data slot: whatever
// else an environment needs belongs here, never in a slot of its own, which
// would replace this one silently (Node runs no finalizer for a replaced
// slot).
#pragma once

#include <node_api.h>

namespace kqmedia {

class AddonData {
 public:
  // At registration. A second registration in the same environment gets the
  // first one's; null when the slot cannot be had.
  static AddonData* create(napi_env env);
  // The environment's, or null when create failed.
  static AddonData* of(napi_env env);

  // The property names of layers as interned strings, in one array
  // (composition/layer_reader.cc); null when they could not be made.
  napi_ref layerNames = nullptr;

 private:
  static void finalize(napi_env env, void* data, void* hint);
};

}  // namespace kqmedia
