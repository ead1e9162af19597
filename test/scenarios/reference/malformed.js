'use strict';
// Each of params.contexts bound and ended, then a context with
// params.outputDir: the creations of params.inits ([function, configuration])
// and malformed layers.
const { kq, emit, params } = require('../prelude');
const { bound } = require('./bound');

bound(async () => {
  const contexts = params.contexts.map((text) => {
    const s = kq.contextInit('', params.ref, 1, 0, text);
    kq.contextDone();
    return s;
  });
  if (kq.contextInit('', params.ref, 1, 0, JSON.stringify({ outputDir: params.outputDir })) !== 0) {
    throw new Error('bind');
  }
  const handles = params.inits.map(([fn, config]) => kq[fn](config, () => {}));
  const c = kq.mediaConfluenceInit('{"width": 64, "height": 64}', () => {});
  const Y = Buffer.alloc(64);
  const U = Buffer.alloc(16);
  const V = Buffer.alloc(16);
  const yuv = (extra) => ({ x: 0, y: 0, dstWidth: 8, dstHeight: 8, scaleMode: 'fit', trackStyle: 0, srcWidth: 8,
    srcHeight: 8, nYStride: 8, nUStride: 4, nVStride: 4, yuvSpace: 'BT709', pY: Y, pU: U, pV: V, ...extra });
  const layers = [
    kq.mediaConfluenceProc(c, [yuv({}), yuv({ scaleMode: 'zoom' })]),
    kq.mediaConfluenceProc(c, [yuv({ yuvSpace: 'XYZ' })]),
    kq.mediaConfluenceProc(c, [yuv({ trackStyle: 2 })]),
    kq.mediaConfluenceProc(c, [yuv({ srcWidth: 0 })]),
    kq.mediaConfluenceProc(c, [yuv({ dstWidth: -8 })]),
    kq.mediaConfluenceAddBackImg(c, { trackStyle: 1, imgName: 'nothing', imgValue: '' }),
  ];
  emit({ bad: { contexts, handles, layers, good: kq.mediaConfluenceProc(c, [yuv({})]) } });
  kq.mediaConfluenceDone(c);
});
