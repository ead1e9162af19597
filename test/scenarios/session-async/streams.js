'use strict';
// A raw push's frame stream and a recorder's stream fed by pipelines, with a
// library that sleeps in every call; then a frame stream whose third frame
// the library refuses.
const { Readable } = require('node:stream');
const { pipeline } = require('node:stream/promises');
const { session, libPath, emit, run } = require('./common');

const frame = (i) => Buffer.alloc(16, i);

run(async () => {
  const context = session.open({ libPath });
  const raw = context.rawPush('{}');
  const frames = Array.from({ length: 6 }, (_, i) => (i % 2 ? { data: frame(i), pass: 100 + i } : frame(i)));
  await pipeline(Readable.from(frames, { objectMode: true }), raw.createFrameStream({ kind: 'rgba', width: 2, height: 2 }));
  const rec = context.recorder('{}');
  await pipeline(Readable.from([Buffer.from('ab'), Buffer.from('cde')]), rec.createWriteStream());
  emit({ rawClosed: raw.closed, recClosed: rec.closed });

  const failing = context.rawPush('{}');
  let shape = null;
  try {
    failing.createFrameStream({ kind: 'png' });
  } catch (e) {
    shape = e.message;
  }
  let error = null;
  try {
    await pipeline(Readable.from(Array.from({ length: 6 }, (_, i) => frame(0x20 + i)), { objectMode: true }),
      failing.createFrameStream({ kind: 'jpeg' }));
  } catch (e) {
    error = [e.name, e.status, e.operation];
  }
  emit({ error, failingClosed: failing.closed, shape });
  context.close();
});
