'use strict';
// A JPEG background (params.background) and YUV layers in each scale mode,
// clipped, composed twice; params.bands and params.quads are the layers'
// colours in BT.709 and BT.601.
const { kq, emit, params } = require('../prelude');
const { bound, until } = require('./bound');

bound(async () => {
  const events = [];
  const c = kq.mediaConfluenceInit(JSON.stringify({ width: 320, height: 240, quality: 95 }),
    (a, b, t) => events.push([a, b, t]));
  emit({ before: kq.mediaConfluenceGetJpg(c) });
  // Makes 4:2:0 planes from a colour function of the pixel position.
  const planes = (w, h, colourAt) => {
    const Y = Buffer.alloc(w * h);
    const U = Buffer.alloc(w * h / 4);
    const V = Buffer.alloc(w * h / 4);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const [cy, cu, cv] = colourAt(x, y);
        Y[y * w + x] = cy;
        if (y % 2 === 0 && x % 2 === 0) {
          U[(y / 2) * (w / 2) + x / 2] = cu;
          V[(y / 2) * (w / 2) + x / 2] = cv;
        }
      }
    }
    return { srcWidth: w, srcHeight: h, nYStride: w, nUStride: w / 2, nVStride: w / 2, pY: Y, pU: U, pV: V };
  };
  // 120x40 in BT.709: red, green and blue bands of 40 columns.
  const banded = { ...planes(120, 40, (x) => params.bands[Math.floor(x / 40)]), yuvSpace: 'BT709', trackStyle: 0 };
  // 64x64 in BT.601: four quadrants, for the clipped layers.
  const quartered = { ...planes(64, 64, (x, y) => params.quads[(y < 32 ? 0 : 2) + (x < 32 ? 0 : 1)]),
    yuvSpace: 'BT601', trackStyle: 0 };
  const at = (source, x, y, dstWidth, dstHeight, scaleMode) => ({ ...source, x, y, dstWidth, dstHeight, scaleMode });
  emit({ back: kq.mediaConfluenceAddBackImg(c,
    { trackStyle: 1, imgName: 'file', imgValue: params.background, scaleMode: 'stretch' }) });
  const layers = [
    at(quartered, -40, -40, 120, 80, 'stretch'),
    at(banded, 10, 100, 90, 90, 'fit'), at(banded, 110, 100, 90, 90, 'fill'), at(banded, 210, 100, 90, 90, 'stretch'),
    at(quartered, 280, 200, 80, 80, 'stretch'),
    { x: 250, y: 130, dstWidth: 20, dstHeight: 30, trackStyle: 1, imgName: 'color', imgValue: '#ffff00',
      scaleMode: 'fit' },
  ];
  emit({ proc: [kq.mediaConfluenceProc(c, layers), kq.mediaConfluenceProc(c, layers)] });
  emit({ jpg: kq.mediaConfluenceGetJpg(c) });
  kq.mediaConfluenceDone(c);
  await until(() => events.length >= 2);
  emit({ events });
});
