'use strict';
// An unreachable open instance of each kind is released on garbage
// collection, with a warning naming it
const { lib, emit, journal, open, sleep, run } = require('./prelude');

run(async () => {
  const warnings = [];
  process.on('warning', (w) => warnings.push([w.code, w.message]));
  let ctx = open({ libPath: lib.main });
  // Events keep coming for the raw push instance: the event path must not
  // keep it alive.
  (() => {
    const raw = ctx.rawPush('r');
    raw.on('event', () => {});
    ctx.recorder('w');
    ctx.composition('c');
    ctx.audioCapture();
  })();
  await sleep(20);
  for (let i = 0; i < 10 && warnings.length < 4; i++) { globalThis.gc(); await sleep(10); }
  emit({ warnings, downs: journal().filter((e) => /Down$|CombineDone|AudCapDone/.test(e.fn)).map((e) => e.fn).sort() });
  // The context too, once nothing refers to it: it unbinds, so another can be opened.
  ctx = null;
  for (let i = 0; i < 10 && warnings.length < 5; i++) { globalThis.gc(); await sleep(10); }
  emit({ contextWarning: warnings[4], contextDone: journal().filter((e) => e.fn === 'KQContextDone').length });
  open({ libPath: lib.main }).close();
});
