'use strict';
// composes a background and a YUV layer from pooled Buffers; the picture
// decodes; composed events in order
// (with `ctx` open on the reference library, reference-context.js).
const { emit, decodeDataUrl, run } = require('./prelude');
const { withReference } = require('./reference-context');

run(() => withReference(async (ctx) => {
  const comp = ctx.composition({ width: 64, height: 32, quality: 95 });
  const events = [];
  const collecting = (async () => { for await (const e of comp) events.push([e.first, e.second, JSON.parse(e.text)]); })();
  comp.background({ trackStyle: 1, imgName: 'color', imgValue: '#2040c0', scaleMode: 'stretch', dstWidth: 64, dstHeight: 32 });
  // A 16x16 layer in BT.709 white: Y 235, U and V 128, each plane a
  // pooled Buffer (so each is copied before the library sees it).
  const pooled = (n, v) => Buffer.from(String.fromCharCode(v).repeat(n), 'latin1');
  const layer = { x: 32, y: 8, dstWidth: 16, dstHeight: 16, srcWidth: 16, srcHeight: 16, nYStride: 16, nUStride: 8,
    nVStride: 8, pY: pooled(256, 235), pU: pooled(64, 128), pV: pooled(64, 128) };
  const statuses = [comp.compose([layer]), comp.compose([layer, { ...layer, x: 0 }])];
  const picture = comp.picture();
  comp.close();
  await collecting;
  emit({ statuses, pooled: layer.pY.byteOffset > 0 || layer.pY.buffer.byteLength > 256, events,
    jpeg: decodeDataUrl(picture).toString('base64') });
}));
