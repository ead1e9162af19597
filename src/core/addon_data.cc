/*
 * Ties one AddonData to an environment's instance-data slot, which create fills, of reads and
 * finalize empties of its object.
 */
#include "core/addon_data.h"

namespace kqmedia {

AddonData* AddonData::of(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok)
    return nullptr;
  return static_cast<AddonData*>(data);
}

AddonData* AddonData::create(napi_env env) {
  if (AddonData* existing = of(env))
    return existing;
  auto* data = new AddonData;
  if (napi_set_instance_data(env, data, finalize, nullptr) != napi_ok) {
    // The slot refused the object, so finalize will not run for it.
    delete data;
    return nullptr;
  }
  return data;
}

void AddonData::finalize(napi_env env, void* data, void*) {
  auto* addon = static_cast<AddonData*>(data);
  if (addon->layerNames)
    napi_delete_reference(env, addon->layerNames);
  delete addon;
}

}  // namespace kqmedia
