// Fills a layer record from one plain JavaScript object.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>

#include "composition/layer_record.h"
#include "core/addon_data.h"

namespace kqmedia {

// The typed arrays that a YUV layer names as its planes (null where the
// property gave none), kept until their addresses are taken.
struct LayerPlanes {
  napi_value y = nullptr;
  napi_value u = nullptr;
  napi_value v = nullptr;
};

// The property names by which layers are read. Reading by a C string makes
// the engine intern the name afresh each time, and a string made per call is
// interned on its first use; names interned once per environment skip both.
class LayerKeys {
 public:
  enum Key {
    kX,
    kY,
    kDstWidth,
    kDstHeight,
    kTrackStyle,
    kSrcWidth,
    kSrcHeight,
    kScaleMode,
    kNYStride,
    kNUStride,
    kNVStride,
    kYuvSpace,
    kPY,
    kPU,
    kPV,
    kImgName,
    kImgValue,
    kCount
  };
  // From this many layers on, sharing the names pays: taking each from the
  // list costs about as much as one read by C string.
  static constexpr uint32_t kSharedFrom = 2;

  LayerKeys(napi_env env, uint32_t layerCount) : m_env(env), m_shared(layerCount >= kSharedFrom) {}
  static const char* name(Key key);
  // The name as an interned JavaScript string, taken once per call from the
  // environment's list (prepareLayerNames); null when there is none: then
  // the read goes by the C string.
  napi_value shared(Key key);

 private:
  napi_env m_env;
  bool m_shared;
  napi_value m_list = nullptr;
  bool m_listTried = false;
  napi_value m_keys[kCount] = {};
};

// The bytes of one element of a typed array of the type.
size_t elementSize(napi_typedarray_type type);

// The byte lengths of the typed arrays behind the record's plane addresses;
// the record itself carries none.
struct PlaneLengths {
  size_t y = 0;
  size_t u = 0;
  size_t v = 0;
};

// Reads the properties in their fixed order. A read or conversion that fails
// leaves a JavaScript exception pending and the field at 0, empty or null;
// the reader goes on, and never stops the process. A layer of null (an
// element that could not be read) reads like one whose every read fails.
// The plane addresses are not taken yet: see takePlaneAddresses.
void readLayer(napi_env env, LayerKeys& keys, napi_value layer, KQLayerRecord& record,
               LayerPlanes& planes);

// Stores the data addresses of the planes in the record, with their byte
// lengths. Runs no JavaScript, so addresses taken after the last layer was
// read stay valid up to the library call.
void takePlaneAddresses(napi_env env, const LayerPlanes& planes, KQLayerRecord& record,
                        PlaneLengths& lengths);

// The bytes the library may read from each plane of a YUV layer: the
// stride times the plane's rows (srcHeight for Y, half of it rounded up for
// U and V); zero for every plane of a layer of another style or of a
// negative size, and for a plane whose stride is not positive.
PlaneLengths planeSpans(const KQLayerRecord& record);

// True when the planes of a YUV layer hold at least what its strides and
// source height describe for 4:2:0, so the library reads inside them: the
// source size is not negative and every stride covers its plane's row (Y
// srcWidth, U and V half of it, rounded up).
bool planesHoldTheirRows(const KQLayerRecord& record, const PlaneLengths& lengths);

// Makes the environment's list of interned layer names. At registration:
// made on first use instead, it would fail for good when that first use came
// with an exception pending, as every call that makes a value then fails.
void prepareLayerNames(napi_env env, AddonData& data);

}  // namespace kqmedia
