'use strict';
// The capture stream over a read that fails: the stream fails with the
// read's status.
const { lib, emit, open, run } = require('./prelude');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const cap = ctx.audioCapture();
  cap.start('Mic A');
  const chunks = [];
  let failed;
  try { for await (const c of cap.stream({ chunkBytes: 8, intervalMs: 1 })) chunks.push(c.length); } catch (e) { failed = [e.name, e.status]; }
  emit({ chunks, failed });
  ctx.close();
});
