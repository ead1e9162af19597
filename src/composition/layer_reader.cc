#include "composition/layer_reader.h"

#include <cstdint>
#include <cstring>

#include "core/addon_data.h"
#include "core/type_error.h"

namespace kqmedia {

// The reader uses Node-API directly rather than node-addon-api's wrappers:
// a wrapper that failed comes back without its environment, and the next
// conversion on it would end the process instead of failing in turn.

namespace {

// Reads the properties of one layer object.
class LayerReader {
 public:
  using Key = LayerKeys::Key;
  LayerReader(napi_env env, LayerKeys& keys, napi_value layer)
      : m_env(env), m_keys(keys), m_layer(layer) {}

  // A named-property read; null, with an exception pending, when it fails.
  // Once an exception is pending every read fails, so no later getter runs.
  napi_value get(Key name) {
    napi_value value = nullptr;
    napi_value key = m_keys.shared(name);
    napi_status status =
        key ? napi_get_property(m_env, m_layer, key, &value)
            : napi_get_named_property(m_env, m_layer, LayerKeys::name(name), &value);
    if (status != napi_ok) {
      throwTypeError(m_env, "layer property read failed");
      return nullptr;
    }
    return value;
  }

  // ToNumber, then ToInt32; 0 when the read or the conversion fails.
  int32_t int32(Key name) {
    napi_value value = get(name);
    if (!value)
      return 0;
    int32_t result = 0;
    // A number needs no conversion, and Node-API applies ToInt32 to it.
    if (napi_get_value_int32(m_env, value, &result) == napi_ok)
      return result;
    napi_value number = nullptr;
    if (napi_coerce_to_number(m_env, value, &number) != napi_ok) {
      throwTypeError(m_env, "layer number conversion failed");
      return 0;
    }
    napi_get_value_int32(m_env, number, &result);
    return result;
  }

  // ToString, then its UTF-8 bytes in full, zero characters included; the
  // empty text when the read or the conversion fails.
  void text(Key name, KQLibString& into) {
    into.destroy();
    napi_value value = get(name);
    if (!value)
      return;
    // Most texts are short: one read into the stack tells the whole text
    // when it leaves more room than a cut character could have needed.
    char shortText[64];
    size_t length = 0;
    if (napi_get_value_string_utf8(m_env, value, shortText, sizeof shortText, &length) != napi_ok) {
      if (napi_coerce_to_string(m_env, value, &value) != napi_ok) {
        throwTypeError(m_env, "layer text conversion failed");
        return;
      }
      napi_get_value_string_utf8(m_env, value, shortText, sizeof shortText, &length);
    }
    if (length + 4 < sizeof shortText) {
      std::memcpy(into.prepare(length), shortText, length);
      return;
    }
    napi_get_value_string_utf8(m_env, value, nullptr, 0, &length);
    // Written straight into the record's text: inline when short.
    char* bytes = into.prepare(length);
    size_t copied = 0;
    napi_get_value_string_utf8(m_env, value, bytes, length + 1, &copied);
    if (copied < length)
      into.length = copied;
  }

  // ToObject; null, with an exception pending, when the read or the
  // conversion fails. `typed` tells whether it is a typed array: ToObject
  // makes none of anything else.
  napi_value object(Key name, bool& typed) {
    typed = false;
    napi_value value = get(name);
    if (!value)
      return nullptr;
    if (napi_is_typedarray(m_env, value, &typed) == napi_ok && typed)
      return value;
    typed = false;
    napi_value object = nullptr;
    if (napi_coerce_to_object(m_env, value, &object) != napi_ok) {
      throwTypeError(m_env, "layer plane conversion failed");
      return nullptr;
    }
    return object;
  }

  // Keeps a converted plane only when it is a typed array: any other object
  // is no plane and leaves an exception pending. Called once all three
  // planes are converted, as their addresses come after the conversions.
  napi_value typedArrayOrNull(napi_value object, bool typed, const char* message) {
    if (!object)
      return nullptr;
    if (typed)
      return object;
    throwTypeError(m_env, message);
    return nullptr;
  }

 private:
  napi_env m_env;
  LayerKeys& m_keys;
  napi_value m_layer;
};

constexpr const char* kKeyNames[LayerKeys::kCount] = {
    "x",         "y",         "dstWidth", "dstHeight", "trackStyle", "srcWidth",
    "srcHeight", "scaleMode", "nYStride", "nUStride",  "nVStride",   "yuvSpace",
    "pY",        "pU",        "pV",       "imgName",   "imgValue"};

// The address of the first element and the byte length of a typed array.
const uint8_t* dataAddress(napi_env env, napi_value typedArray, size_t& byteLength) {
  byteLength = 0;
  if (!typedArray)
    return nullptr;
  napi_typedarray_type type;
  size_t length = 0;
  void* data = nullptr;
  if (napi_get_typedarray_info(env, typedArray, &type, &length, &data, nullptr, nullptr) !=
      napi_ok) {
    return nullptr;
  }
  byteLength = length * elementSize(type);
  return static_cast<const uint8_t*>(data);
}

}  // namespace

size_t elementSize(napi_typedarray_type type) {
  // In the order of napi_typedarray_type; 11 is Float16Array on hosts that
  // have it. An unknown type counts as bytes, which can only refuse more.
  static constexpr size_t kSizes[] = {1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8, 2};
  auto index = static_cast<size_t>(type);
  return index < sizeof kSizes / sizeof kSizes[0] ? kSizes[index] : 1;
}

const char* LayerKeys::name(Key key) {
  return kKeyNames[key];
}

namespace {

// The names as the engine's interned strings, made once per environment.
// Node-API makes no interned string itself, but the names it defines as
// properties are interned, and the object's own names give them back. They
// are kept as an array: references to strings need a newer Node-API.

bool isName(napi_env env, napi_value value, const char* expected) {
  char buffer[16];
  size_t length = 0;
  return napi_get_value_string_latin1(env, value, buffer, sizeof buffer, &length) == napi_ok &&
         length == std::strlen(expected) && std::memcmp(buffer, expected, length) == 0;
}

// Defined, not set, so that no setter a program put on Object.prototype
// runs; and kept only when every name is the one expected in its place.
napi_value makeNameList(napi_env env) {
  napi_value holder = nullptr;
  napi_value list = nullptr;
  napi_property_descriptor properties[LayerKeys::kCount] = {};
  if (napi_create_object(env, &holder) != napi_ok)
    return nullptr;
  for (int i = 0; i < LayerKeys::kCount; ++i) {
    properties[i].utf8name = kKeyNames[i];
    properties[i].value = holder;
  }
  if (napi_define_properties(env, holder, LayerKeys::kCount, properties) != napi_ok ||
      napi_get_all_property_names(env, holder, napi_key_own_only,
                                  static_cast<napi_key_filter>(napi_key_skip_symbols),
                                  napi_key_keep_numbers, &list) != napi_ok) {
    return nullptr;
  }
  uint32_t length = 0;
  if (napi_get_array_length(env, list, &length) != napi_ok || length != LayerKeys::kCount)
    return nullptr;
  for (uint32_t i = 0; i < LayerKeys::kCount; ++i) {
    napi_value name = nullptr;
    if (napi_get_element(env, list, i, &name) != napi_ok || !isName(env, name, kKeyNames[i]))
      return nullptr;
  }
  return list;
}

// The list of this environment; null when it could not be made (the reads
// then go by C string).
napi_value internedNameList(napi_env env) {
  AddonData* data = AddonData::of(env);
  napi_value list = nullptr;
  if (!data || !data->layerNames ||
      napi_get_reference_value(env, data->layerNames, &list) != napi_ok)
    return nullptr;
  return list;
}

}  // namespace

napi_value LayerKeys::shared(Key key) {
  if (!m_shared || m_keys[key])
    return m_keys[key];
  if (!m_list && !m_listTried) {
    m_listTried = true;
    m_list = internedNameList(m_env);
  }
  if (m_list)
    napi_get_element(m_env, m_list, key, &m_keys[key]);
  return m_keys[key];
}

void prepareLayerNames(napi_env env, AddonData& data) {
  if (data.layerNames)
    return;
  if (napi_value list = makeNameList(env))
    napi_create_reference(env, list, 1, &data.layerNames);
}

void readLayer(napi_env env, LayerKeys& keys, napi_value layer, KQLayerRecord& record,
               LayerPlanes& planes) {
  using K = LayerKeys;
  LayerReader read(env, keys, layer);
  record.x = read.int32(K::kX);
  record.y = read.int32(K::kY);
  record.dstWidth = read.int32(K::kDstWidth);
  record.dstHeight = read.int32(K::kDstHeight);
  record.trackStyle = read.int32(K::kTrackStyle);
  record.srcWidth = read.int32(K::kSrcWidth);
  record.srcHeight = read.int32(K::kSrcHeight);
  read.text(K::kScaleMode, record.scaleMode);

  if (record.trackStyle == KQTrackStylePlanes) {
    record.nYStride = read.int32(K::kNYStride);
    record.nUStride = read.int32(K::kNUStride);
    record.nVStride = read.int32(K::kNVStride);
    read.text(K::kYuvSpace, record.yuvSpace);
    bool typedY, typedU, typedV;
    napi_value y = read.object(K::kPY, typedY);
    napi_value u = read.object(K::kPU, typedU);
    napi_value v = read.object(K::kPV, typedV);
    planes.y = read.typedArrayOrNull(y, typedY, "layer pY is not a typed array");
    planes.u = read.typedArrayOrNull(u, typedU, "layer pU is not a typed array");
    planes.v = read.typedArrayOrNull(v, typedV, "layer pV is not a typed array");
  } else if (record.trackStyle == KQTrackStyleImage) {
    read.text(K::kImgName, record.imgName);
    read.text(K::kImgValue, record.imgValue);
  }
}

void takePlaneAddresses(napi_env env, const LayerPlanes& planes, KQLayerRecord& record,
                        PlaneLengths& lengths) {
  record.pY = dataAddress(env, planes.y, lengths.y);
  record.pU = dataAddress(env, planes.u, lengths.u);
  record.pV = dataAddress(env, planes.v, lengths.v);
}

PlaneLengths planeSpans(const KQLayerRecord& record) {
  PlaneLengths spans;
  if (record.trackStyle != KQTrackStylePlanes || record.srcWidth < 0 || record.srcHeight < 0)
    return spans;
  int64_t rows = record.srcHeight;
  int64_t chromaRows = (rows + 1) / 2;
  auto span = [](int32_t stride, int64_t count) -> size_t {
    return stride > 0 ? static_cast<size_t>(stride * count) : 0;
  };
  spans.y = span(record.nYStride, rows);
  spans.u = span(record.nUStride, chromaRows);
  spans.v = span(record.nVStride, chromaRows);
  return spans;
}

bool planesHoldTheirRows(const KQLayerRecord& record, const PlaneLengths& lengths) {
  if (record.trackStyle != KQTrackStylePlanes)
    return true;
  // The library gets each plane's first byte: a negative size or a stride
  // shorter than its row would make it read before or past the plane.
  int64_t width = record.srcWidth;
  if (width < 0 || record.srcHeight < 0)
    return false;
  int64_t chromaWidth = (width + 1) / 2;
  PlaneLengths spans = planeSpans(record);
  return record.nYStride >= width && spans.y <= lengths.y && record.nUStride >= chromaWidth &&
         spans.u <= lengths.u && record.nVStride >= chromaWidth && spans.v <= lengths.v;
}

}  // namespace kqmedia
