'use strict';
// Close and dispose release once; the context releases what is left, each
// closing after its last event
const { lib, emit, journal, open, settle, run } = require('./prelude');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('a');
  raw.close();
  raw[Symbol.dispose]();
  const rec = ctx.recorder('b');
  rec[Symbol.dispose]();
  const left = [ctx.rawPush('c'), ctx.composition('d'), ctx.audioCapture()];
  const order = [];
  for (const x of left) {
    x.on('event', (a, b, t) => order.push(t));
    x.on('close', () => order.push('close ' + x.constructor.name));
  }
  ctx.close();
  emit({ handles: left.map((x) => x.handle), closedNow: left.every((x) => x.closed) });
  await settle();
  emit({ order, downs: journal().filter((e) => /^KQMedia(RawDown|RecorderDown|CombineDone|AudCapDone)$/.test(e.fn)).map((e) => e.fn) });
});
