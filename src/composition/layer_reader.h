// Fills a layer record from one plain JavaScript object.
#pragma once

#include <napi.h>

#include "composition/layer_record.h"

// The byte lengths of the typed arrays behind the record's plane addresses;
// the record itself carries none.
struct KQPlaneLengths {
  size_t y = 0;
  size_t u = 0;
  size_t v = 0;
};

// Reads the properties in their fixed order. A read or conversion that fails
// leaves a JavaScript exception pending and the field at 0, empty or null;
// the reader goes on, and never stops the process.
void readLayer(Napi::Env env, Napi::Value layer, KQLayerRecord& record, KQPlaneLengths& lengths);

// True when the planes of a YUV layer hold at least what its strides and
// source height describe for 4:2:0, so the library reads inside them.
bool planesHoldTheirRows(const KQLayerRecord& record, const KQPlaneLengths& lengths);
