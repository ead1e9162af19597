'use strict';
// A call's planes changed right after the call: refilled, detached, dropped.
const { session, libPath, emit, layer, run } = require('./common');

run(async () => {
  const context = session.open({ libPath });
  const c = context.composition('{}');
  // The first call keeps the thread busy while the second one's planes change.
  const busy = c.composeAsync([layer(0)]);
  const given = layer(1, 0x40);
  const pending = c.composeAsync([given]);
  given.pY.fill(0x99);
  structuredClone(given.pU.buffer, { transfer: [given.pU.buffer] });
  const detached = given.pU.byteLength === 0;
  given.pV = null;
  if (global.gc) global.gc();
  emit({ statuses: await Promise.all([busy, pending]), detached });
  c.close();
  context.close();
});
