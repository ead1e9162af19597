'use strict';
// The recorder stream writes every chunk in order, applies backpressure,
// closes at its end and fails on a negative status
const { lib, emit, open, run } = require('./prelude');

run(async () => {
  const { Readable } = require('node:stream');
  const { pipeline } = require('node:stream/promises');
  const ctx = open({ libPath: lib.main });
  const rec = ctx.recorder('r');
  const sink = rec.createWriteStream({ highWaterMark: 16 });
  const small = sink.write(Buffer.alloc(4, 1));
  const large = sink.write(Buffer.from('0123456789abcdefXYZ'));
  const drained = await new Promise((resolve) => sink.once('drain', () => resolve(true)));
  await pipeline(Readable.from(Array.from({ length: 40 }, (_, i) => Buffer.from([i, i, i]))), sink);
  emit({ small, large, drained, recClosed: rec.closed });

  const failing = ctx.recorder('f');
  let error;
  try {
    await pipeline(Readable.from([Buffer.from('a'), Buffer.from('b'), Buffer.from('c'), Buffer.from('d')]),
      failing.createWriteStream());
  } catch (e) { error = [e.name, e.status, e.operation]; }
  emit({ error, failingClosed: failing.closed });
  ctx.close();
});
