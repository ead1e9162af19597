'use strict';
// A later layer whose getter shrinks the buffer of an earlier layer's plane.
const { kq, emit } = require('../prelude');
const { open, close } = require('./open');

const h = open();
const layers = (shrink) => {
  const buffer = new ArrayBuffer(8, { maxByteLength: 8 });
  const first = { srcHeight: 2, nYStride: 4, pY: new Uint8Array(buffer), pU: new Uint8Array(1),
    pV: new Uint8Array(1) };
  return [first, { trackStyle: 2, get x() { if (shrink) buffer.resize(0); return 0; } }];
};
emit([kq.mediaConfluenceProc(h, layers(false)), kq.mediaConfluenceProc(h, layers(true))]);
close(h);
