'use strict';
// Composition layers: every field is read once, checked, and copied into a
// fresh record, so that getters run once and an error names the layer and
// the field ("compose: layers[2].pV must be a plane …, got undefined").
const { integer, string, typeError, sizeError, INT32_MAX } = require('./checks');
const { planeOf, planeLength } = require('./memory');

const PLACEMENT = ['x', 'y', 'dstWidth', 'dstHeight', 'srcWidth', 'srcHeight'];
const SIZES = new Set(['dstWidth', 'dstHeight', 'srcWidth', 'srcHeight']);
const STRIDES = [['pY', 'nYStride', 1], ['pU', 'nUStride', 2], ['pV', 'nVStride', 2]];
// What trackStyle selects: a picture given as three planes, or one given by
// the two texts imgName and imgValue.
const TRACK_PLANES = 0;
const TRACK_IMAGE = 1;

// `copied`: the addon copies the planes before the call returns (an
// asynchronous call), so none is copied here.
function layerRecord(layer, method, where, copied = false) {
  if (typeof layer !== 'object' || layer === null || Array.isArray(layer)) {
    throw typeError(method, where, 'a layer (an object)', layer);
  }
  const field = (name) => `${where}.${name}`;
  // A missing number is 0; sizes are not negative.
  const int32 = (name) => {
    const value = layer[name];
    if (value === undefined) return 0;
    return SIZES.has(name) ? integer(value, method, field(name), 0) : integer(value, method, field(name));
  };
  const text = (name, fallback) => {
    const value = layer[name];
    if (value === undefined && fallback !== undefined) return fallback;
    return string(value, method, field(name));
  };
  const record = {};
  for (const name of PLACEMENT) record[name] = int32(name);
  record.trackStyle = int32('trackStyle');
  record.scaleMode = text('scaleMode', 'fit');
  if (record.trackStyle === TRACK_PLANES) {
    record.yuvSpace = text('yuvSpace', 'BT709');
    const chromaWidth = Math.ceil(record.srcWidth / 2);
    const rows = [record.srcHeight, Math.ceil(record.srcHeight / 2)];
    for (const [plane, strideName, sub] of STRIDES) {
      const width = sub === 1 ? record.srcWidth : chromaWidth;
      const given = layer[strideName];
      const stride = integer(given === undefined ? 0 : given, method, field(strideName), width, INT32_MAX);
      const bytes = planeOf(layer[plane], method, field(plane), copied);
      const needed = stride * rows[sub - 1];
      const length = planeLength(bytes);
      if (length < needed) {
        throw sizeError(method, `${field(plane)} has ${length} bytes, but ${strideName} × ` +
          `${sub === 1 ? 'srcHeight' : 'ceil(srcHeight / 2)'} needs ${needed}`);
      }
      record[strideName] = stride;
      record[plane] = bytes;
    }
  } else if (record.trackStyle === TRACK_IMAGE) {
    record.imgName = text('imgName');
    record.imgValue = text('imgValue');
  }
  return record;
}

module.exports = { layerRecord };
