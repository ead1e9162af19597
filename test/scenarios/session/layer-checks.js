'use strict';
// Refused layers (bad-layers.js), a refused list, background and
// non-array, then two good layers and the data URL decoder.
const { lib, emit, journal, open, decodeDataUrl, failure, run } = require('./prelude');
const BAD = require('./bad-layers');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const comp = ctx.composition('c');
  const ok = { trackStyle: 2 };
  emit({ errors: BAD.map((row) => failure(() => comp.compose([row.make()]))),
    second: failure(() => comp.compose([ok, null])), back: failure(() => comp.background(undefined)),
    notArray: failure(() => comp.compose(ok)) });
  emit({ calls: journal().filter((e) => e.fn === 'KQMediaCombineProc').length });
  // Pooled Buffers as planes are copied: the library sees their own bytes.
  const pY = Buffer.from('YYYYYYYY');
  const pU = Buffer.from('UUUU');
  const pV = new Uint8Array([9, 9, 9, 9]).buffer;
  emit({ status: comp.compose([{ srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2, pY, pU, pV },
    { trackStyle: 1, imgName: 'color', imgValue: '#fff', x: -3, dstHeight: 9 }]) });
  emit({ decoded: [decodeDataUrl(comp.picture()).toString('hex'), decodeDataUrl('data:,a%20b%ff').toString('hex'),
    failure(() => decodeDataUrl('http://x')).name] });
  ctx.close();
});
