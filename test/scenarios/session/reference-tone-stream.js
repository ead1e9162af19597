'use strict';
// the tone device captured as a stream until an AbortSignal stops it is one
// continuous tone
// (with `ctx` open on the reference library, reference-context.js).
const { emit, run } = require('./prelude');
const { withReference } = require('./reference-context');

run(() => withReference(async (ctx) => {
  const cap = ctx.audioCapture();
  const format = cap.start('tone');
  const controller = new AbortController();
  const chunks = [];
  let bytes = 0, stopped;
  try {
    for await (const chunk of cap.stream({ chunkBytes: 4 * 2048, intervalMs: 10, signal: controller.signal })) {
      chunks.push(chunk);
      if ((bytes += chunk.length) >= 4 * 24000) controller.abort();
    }
  } catch (e) { stopped = e.name; }
  cap.close();
  emit({ format, stopped, devices: cap.devices.map((d) => d.name), pcm: Buffer.concat(chunks).toString('base64') });
}));
