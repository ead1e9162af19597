'use strict';
// pushes from a copied view land as frames; a size the library refuses is a
// KqMediaError with its status
// (with `ctx` open on the reference library, reference-context.js).
const { emit, failure, run } = require('./prelude');
const { withReference } = require('./reference-context');

run(() => withReference(async (ctx) => {
  const raw = ctx.rawPush({ video: 'v.y4m', width: 16, height: 8, fps: 25 });
  const events = [];
  raw.on('event', (a, b) => events.push([a, b]));
  // An RGBA picture inside a larger buffer: a view with an offset.
  const outer = new Uint8Array(8 + 16 * 8 * 4);
  const picture = outer.subarray(8);
  for (let i = 0; i < 16 * 8; i++) picture.set([250, 250, 250, 255], i * 4);
  const ok = raw.pushRgba(picture, { width: 16, height: 8, stride: 64, pass: 40 });
  const refused = failure(() => raw.pushRgba(picture, { width: 8, height: 8, stride: 32, pass: 80 }));
  const badConfig = failure(() => ctx.recorder({ nofile: true }));
  await raw.close();
  emit({ ok, refused, badConfig, events });
}));
