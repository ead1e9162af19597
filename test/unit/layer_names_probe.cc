// A module that prepares its environment as the addon does and shows whether
// a list of layers would read by the environment's interned names.
#include <node_api.h>

#include "composition/layer_reader.h"
#include "environment_setup.h"

namespace {

// Whether a list of two layers gets the interned name of "x"; with an
// exception thrown first when the argument is true (left pending, so the
// call throws it).
napi_value namesShared(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  bool throwFirst = false;
  napi_get_value_bool(env, argv[0], &throwFirst);
  if (throwFirst)
    napi_throw_error(env, nullptr, "pending while the layers are read");
  kqmedia::LayerKeys keys(env, 2);
  bool shared = keys.shared(kqmedia::LayerKeys::kX) != nullptr;
  napi_value result = nullptr;
  if (!throwFirst)
    napi_get_boolean(env, shared, &result);
  return result;
}

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  kqmedia::prepareEnvironment(env);
  napi_value function = nullptr;
  napi_create_function(env, "namesShared", NAPI_AUTO_LENGTH, namesShared, nullptr, &function);
  napi_set_named_property(env, exports, "namesShared", function);
  return exports;
}
