'use strict';
// Failures throw KqMediaError with the status, the operation and the log hint
const { lib, emit, open, failure, run } = require('./prelude');

run(async () => {
  emit({ bad: failure(() => open({ libPath: lib.missing })) });
  // The failed attempt leaves nothing that would refuse the next open.
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('r');
  const rec = ctx.recorder('w');
  const comp = ctx.composition('c');
  const cap = ctx.audioCapture();
  const image = { trackStyle: 1, imgName: 'n', imgValue: 'v' };
  emit({ rows: [
    failure(() => raw.pushRgba(new ArrayBuffer(8), { width: 1, height: 2, stride: 4 })),
    failure(() => raw.pushJpeg(new ArrayBuffer(8))),
    failure(() => raw.pushPcm(new ArrayBuffer(8), { sampleRate: 1, channels: 2, bits: 3 })),
    failure(() => rec.write(new ArrayBuffer(8))),
    failure(() => comp.background(image)),
    failure(() => comp.compose([image])),
    failure(() => cap.start('Mic A')),
    failure(() => ctx.rawPush('refused')),
  ], ok: raw.pushRgba(new ArrayBuffer(8), { width: 1, height: 2, stride: 4 }), written: rec.write(new ArrayBuffer(8), { length: 3 }) });
  ctx.close();
  emit({ closedUse: failure(() => raw.pushJpeg(new ArrayBuffer(1))), closedMake: failure(() => ctx.recorder('x')) });
});
