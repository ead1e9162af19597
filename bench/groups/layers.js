'use strict';
// Layer submission: mediaConfluenceProc with 1, 4 and 16 YUV layers
// (trackStyle 0, typed-array planes, every property set).
const g = require('../lib/group');

// Layers submitted per variant and round, in CHUNKS turns; the warm-up
// submits a tenth.
const CHUNKS = 5;
const CALLS_PER_LAYER = g.scaled(400_000, 16 * 10 * CHUNKS);
const COUNTS = [1, 4, 16];

function yuvLayer(i) {
  const w = 64;
  const h = 36;
  return {
    x: i * 8,
    y: i * 4,
    dstWidth: w * 2,
    dstHeight: h * 2,
    trackStyle: 0,
    srcWidth: w,
    srcHeight: h,
    scaleMode: 'fit',
    imgName: `layer${i}`,
    imgValue: 'unused',
    yuvSpace: 'BT709',
    nYStride: w,
    nUStride: w / 2,
    nVStride: w / 2,
    pY: new Uint8Array(w * h),
    pU: new Uint8Array((w / 2) * (h / 2)),
    pV: new Uint8Array((w / 2) * (h / 2)),
  };
}

g.main(async () => {
  g.useScript({});
  const kq = g.loadAddon();
  const handle = kq.mediaConfluenceInit('{}', () => {});
  if (!handle) throw new Error('could not create the composition');
  const { mediaConfluenceProc } = kq;

  const variants = COUNTS.map((count) => {
    const layers = Array.from({ length: count }, (_, i) => yuvLayer(i));
    const calls = Math.round(CALLS_PER_LAYER / count);
    return {
      name: `layers${count}`,
      async run(warmup, chunks) {
        const n = (warmup ? calls / 10 : calls) / chunks;
        let s = 0;
        const start = g.nowNs();
        for (let i = 0; i < n; i++) s |= mediaConfluenceProc(handle, layers);
        const us = g.elapsedNs(start) / n / 1000;
        if (s !== 0) throw new Error(`${count} layers: a call did not answer 0`);
        return us;
      },
    };
  });
  const results = await g.interleave(`layers (${CALLS_PER_LAYER} layers per variant and round)`, variants,
    { chunks: CHUNKS });
  kq.mediaConfluenceDone(handle);
  kq.contextDone();
  return { counts: COUNTS, usPerCall: results };
});
