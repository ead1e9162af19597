'use strict';
// Every check of the layer (check-cases.js), one call each: what it threw and
// whether the library saw the call (its journal lines before and after).
const { session, lib, emit, journal, failure, run } = require('./prelude');
const CASES = require('./check-cases');

const { open } = session;

run(async () => {
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('raw');
  const rec = ctx.recorder('rec');
  const comp = ctx.composition('comp');
  const cap = ctx.audioCapture();
  const frame720p = Buffer.alloc(1280 * 720 * 4);
  const pcm = Buffer.alloc(16);
  // Instances that have lent no view yet.
  const freshRaw = ctx.rawPush('raw');
  const freshRec = ctx.recorder('rec');
  const tooMany = new Array(65537).fill({ trackStyle: 1, imgName: 'n', imgValue: 'v' });
  const entryPoints = /^KQ(Media|Context)/;
  const out = {};
  const made = { session, ctx, open, lib, raw, rec, comp, cap, frame720p, pcm, freshRaw, freshRec, tooMany };
  for (const [name, [call]] of Object.entries(CASES)) {
    const before = journal().filter((e) => entryPoints.test(e.fn)).length;
    const error = failure(() => call(made));
    const after = journal().filter((e) => entryPoints.test(e.fn));
    out[name] = { error, reached: after.slice(before).map((e) => e.fn) };
  }
  const rgba = journal().filter((e) => e.fn === 'KQMediaRawSetRGBA').map((e) => [e.a, e.b, e.c]);
  const tooManyAsync = await comp.composeAsync(tooMany).then(() => null, (e) => [e.name, e.refusedBy]);
  emit({ out, rgba, tooManyAsync });
  await ctx.close();
});
