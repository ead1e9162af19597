/*
 * Creates the environment's AddonData, then prepares layer names with it; null skips that step.
 */
#include "environment_setup.h"

#include "composition/layer_reader.h"
#include "core/addon_data.h"

namespace kqmedia {

void prepareEnvironment(napi_env env) {
  if (AddonData* data = AddonData::create(env))
    prepareLayerNames(env, *data);
}

}  // namespace kqmedia
