'use strict';
// The capture stream delivers filled chunks at its interval and stops on
// abort; close ends it
const { lib, emit, journal, open, sleep, run } = require('./prelude');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const cap = ctx.audioCapture();
  cap.start('Mic A');
  const controller = new AbortController();
  const chunks = [];
  let error;
  try {
    for await (const chunk of cap.stream({ chunkBytes: 64, intervalMs: 5, signal: controller.signal })) {
      chunks.push(chunk.length);
      if (chunks.length === 3) controller.abort();
    }
  } catch (e) { error = { name: e.name, code: e.code }; }
  const readsAtAbort = journal().filter((e) => e.fn === 'KQMediaAudCapRead').length;
  await sleep(50);
  const readsLater = journal().filter((e) => e.fn === 'KQMediaAudCapRead').length;
  // A second stream that the capture's close ends normally.
  const second = cap.stream({ chunkBytes: 8, intervalMs: 5 });
  const got = [];
  second.on('data', (c) => { got.push(c.length); if (got.length === 2) cap.close(); });
  await new Promise((resolve, reject) => { second.on('end', resolve); second.on('error', reject); });
  emit({ chunks, error, readsAtAbort, readsLater, got, ended: cap.closed });
  ctx.close();
});
