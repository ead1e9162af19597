'use strict';
// For each row that params.rows names, with its fields: a YUV layer with
// srcHeight 3, nYStride 4, nUStride 8 and nVStride 8 and the row's planes,
// alone and in a list after a layer that fits.
const { kq, emit, journal, params } = require('../prelude');
const { open, close } = require('./open');

const fitting = () => [new Uint8Array(12), new Uint8Array(16), new Uint8Array(16)];
const planes = {
  'planes exactly long enough': fitting,
  'lengths counted in bytes, not elements': () => [new Uint16Array(6), new Int32Array(4), new Float64Array(2)],
  'a Y plane one byte short': () => [new Uint8Array(11), new Uint8Array(16), new Uint8Array(16)],
  'a U plane one byte short of ceil(3 / 2) rows': () => [new Uint8Array(12), new Uint8Array(15), new Uint8Array(16)],
  'a V plane one byte short': () => [new Uint8Array(12), new Uint8Array(16), new Uint8Array(15)],
  'a Y plane that starts 5 bytes into 16': () =>
    [new Uint8Array(new ArrayBuffer(16), 5), new Uint8Array(16), new Uint8Array(16)],
};

const h = open();
const layer = (fields, pY, pU, pV) =>
  ({ srcHeight: 3, nYStride: 4, nUStride: 8, nVStride: 8, ...fields, pY, pU, pV });
const good = layer({}, ...fitting());
for (const { name, fields } of params.rows) {
  const made = planes[name] || fitting;
  const first = journal().length;
  const results = [kq.mediaConfluenceAddBackImg(h, layer(fields, ...made())),
    kq.mediaConfluenceProc(h, [good, layer(fields, ...made())])];
  emit([results, journal().slice(first).map((e) => e.fn)]);
}
close(h);
