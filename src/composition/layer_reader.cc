#include "composition/layer_reader.h"

#include <string>

namespace {

Napi::Value readProperty(Napi::Value layer, const char* name) {
  return layer.As<Napi::Object>().Get(name);
}

// ToNumber, then ToInt32.
int32_t readInt32(Napi::Value layer, const char* name) {
  return readProperty(layer, name).ToNumber().Int32Value();
}

// ToString, then its UTF-8 bytes in full, zero characters included.
void readText(Napi::Value layer, const char* name, KQLibString& into) {
  std::string bytes = readProperty(layer, name).ToString().Utf8Value();
  into = KQLibString(bytes);
}

// The first element of a typed array of any element type; null, with an
// exception pending, for any other object.
const uint8_t* dataAddress(Napi::Env env, const Napi::Object& object, size_t& byteLength) {
  napi_typedarray_type type;
  size_t length = 0;
  void* data = nullptr;
  napi_status status = napi_get_typedarray_info(env, object, &type, &length, &data, nullptr, nullptr);
  if (status != napi_ok) {
    Napi::Error::New(env).ThrowAsJavaScriptException();
    byteLength = 0;
    return nullptr;
  }
  static constexpr size_t kElementSize[] = {1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
  size_t element = static_cast<size_t>(type) < sizeof kElementSize / sizeof kElementSize[0]
                       ? kElementSize[type]
                       : 1;
  byteLength = length * element;
  return static_cast<const uint8_t*>(data);
}

void readPlanes(Napi::Env env, Napi::Value layer, KQLayerRecord& record,
                KQPlaneLengths& lengths) {
  // All three conversions come before any of the addresses is taken.
  Napi::Object y = readProperty(layer, "pY").ToObject();
  Napi::Object u = readProperty(layer, "pU").ToObject();
  Napi::Object v = readProperty(layer, "pV").ToObject();
  record.pY = dataAddress(env, y, lengths.y);
  record.pU = dataAddress(env, u, lengths.u);
  record.pV = dataAddress(env, v, lengths.v);
}

}  // namespace

void readLayer(Napi::Env env, Napi::Value layer, KQLayerRecord& record, KQPlaneLengths& lengths) {
  record.x = readInt32(layer, "x");
  record.y = readInt32(layer, "y");
  record.dstWidth = readInt32(layer, "dstWidth");
  record.dstHeight = readInt32(layer, "dstHeight");
  record.trackStyle = readInt32(layer, "trackStyle");
  record.srcWidth = readInt32(layer, "srcWidth");
  record.srcHeight = readInt32(layer, "srcHeight");
  readText(layer, "scaleMode", record.scaleMode);

  if (record.trackStyle == 0) {
    record.nYStride = readInt32(layer, "nYStride");
    record.nUStride = readInt32(layer, "nUStride");
    record.nVStride = readInt32(layer, "nVStride");
    readText(layer, "yuvSpace", record.yuvSpace);
    readPlanes(env, layer, record, lengths);
  } else if (record.trackStyle == 1) {
    readText(layer, "imgName", record.imgName);
    readText(layer, "imgValue", record.imgValue);
  }
}

bool planesHoldTheirRows(const KQLayerRecord& record, const KQPlaneLengths& lengths) {
  if (record.trackStyle != 0) return true;
  int64_t rows = record.srcHeight;
  int64_t chromaRows = (rows + 1) / 2;
  auto holds = [](int64_t stride, int64_t count, size_t length) {
    int64_t need = stride * count;
    return need <= 0 || static_cast<uint64_t>(need) <= length;
  };
  return holds(record.nYStride, rows, lengths.y) && holds(record.nUStride, chromaRows, lengths.u) &&
         holds(record.nVStride, chromaRows, lengths.v);
}
