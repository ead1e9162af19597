'use strict';
// A loop awaiting an instance's events keeps it alive; once the loop stops it
// can be collected
const { lib, emit, open, sleep, run } = require('./prelude');

run(async () => {
  const warnings = [];
  process.on('warning', (w) => warnings.push(w.message));
  const ctx = open({ libPath: lib.main });
  let seen = 0, before, running = true;
  // Nothing but the loop refers to the instance; collections run while it
  // waits between events.
  const loop = (async () => {
    // eslint-disable-next-line no-unused-vars -- only the count of events matters.
    for await (const e of ctx.rawPush('r')) if (++seen === 5) break;
    before = warnings.length;
    running = false;
  })();
  while (running) { globalThis.gc(); await sleep(7); }
  await loop;
  for (let i = 0; i < 10 && warnings.length === before; i++) { globalThis.gc(); await sleep(10); }
  emit({ seen, before, after: warnings.length });
  ctx.close();
});
