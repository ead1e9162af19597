'use strict';
// The chunks of a capture stream: each one owns exactly its bytes, so a
// chunk kept alive keeps nothing more.
const { session, lib, emit, run } = require('./prelude');

run(async () => {
  const ctx = session.open({ libPath: lib.main });
  const cap = ctx.audioCapture();
  cap.start('Mic A');
  const chunks = [];
  for await (const chunk of cap.stream({ chunkBytes: 16384, intervalMs: 1 })) {
    chunks.push(chunk);
    if (chunks.length === 15) break;
  }
  emit({ chunks: chunks.map((c) => [c.length, c.byteOffset, c.buffer.byteLength]),
    bytes: chunks.map((c) => c.toString('hex')).join('').length / 2 });
  await ctx.close();
});
