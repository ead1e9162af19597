'use strict';
// Composition layers: every field is read once, checked, and copied into a
// fresh record, so that getters run once and an error names the layer and
// the field.
const { describe } = require('./checks');
const { planeOf } = require('./memory');

const PLACEMENT = ['x', 'y', 'dstWidth', 'dstHeight', 'srcWidth', 'srcHeight'];
const STRIDES = [['pY', 'nYStride', 1], ['pU', 'nUStride', 2], ['pV', 'nVStride', 2]];

function layerRecord(layer, where) {
  if (typeof layer !== 'object' || layer === null || Array.isArray(layer)) {
    throw new TypeError(`${where}: a layer must be an object, got ${describe(layer)}`);
  }
  const field = (name) => `${where}.${name}`;
  const int32 = (name) => {
    const value = layer[name];
    if (value === undefined) return 0;
    if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
      throw new TypeError(`${field(name)}: expected a 32-bit integer, got ${describe(value)}`);
    }
    return value;
  };
  const text = (name, fallback) => {
    const value = layer[name];
    if (value === undefined && fallback !== undefined) return fallback;
    if (typeof value !== 'string') throw new TypeError(`${field(name)}: expected a string, got ${describe(value)}`);
    return value;
  };
  const record = {};
  for (const name of PLACEMENT) record[name] = int32(name);
  record.trackStyle = int32('trackStyle');
  record.scaleMode = text('scaleMode', 'fit');
  for (const name of ['dstWidth', 'dstHeight', 'srcWidth', 'srcHeight']) {
    if (record[name] < 0) throw new RangeError(`${field(name)}: must not be negative, got ${record[name]}`);
  }
  if (record.trackStyle === 0) {
    record.yuvSpace = text('yuvSpace', 'BT709');
    const chromaWidth = Math.ceil(record.srcWidth / 2);
    const rows = [record.srcHeight, Math.ceil(record.srcHeight / 2)];
    for (const [plane, strideName, sub] of STRIDES) {
      const stride = int32(strideName);
      const width = sub === 1 ? record.srcWidth : chromaWidth;
      if (stride < width) {
        throw new RangeError(`${field(strideName)}: ${stride} is below the plane's row width ${width}`);
      }
      const bytes = planeOf(layer[plane], field(plane));
      const needed = stride * rows[sub - 1];
      if (bytes.byteLength < needed) {
        throw new RangeError(`${field(plane)}: ${bytes.byteLength} bytes, but ${strideName} × ${sub === 1 ? 'srcHeight' : 'ceil(srcHeight / 2)'} ` +
          `needs ${needed}`);
      }
      record[strideName] = stride;
      record[plane] = bytes;
    }
  } else if (record.trackStyle === 1) {
    record.imgName = text('imgName');
    record.imgValue = text('imgValue');
  }
  return record;
}

module.exports = { layerRecord };
