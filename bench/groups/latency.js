'use strict';
// Event latency: one event every millisecond for two seconds while
// JavaScript is idle, from the raise (the stand-in's "clock" text: its
// steady clock in nanoseconds, the clock of process.hrtime.bigint()) to the
// callback. The floor's threads do the same through the bench-only path.
const g = require('../lib/group');

const EVENTS = g.scaled(2000, 10);
const INTERVAL_US = 1000;

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

g.main(async () => {
  g.useScript({
    events: [{ on: 'KQMediaRawInit', when: 'after', threads: 1, count: EVENTS, intervalUs: INTERVAL_US, textMode: 'clock' }],
  });
  const kq = g.loadAddon();
  const native = g.loadNative();

  // Collects raise-to-callback times in microseconds until n have arrived.
  function collect(n, start, stop) {
    return new Promise((resolve) => {
      const us = [];
      let handle;
      const onEvent = (first, second, text) => {
        us.push(Number(process.hrtime.bigint() - BigInt(text)) / 1000);
        if (us.length === n) {
          setImmediate(() => {
            stop(handle);
            us.sort((a, b) => a - b);
            resolve({ median: percentile(us, 50), p99: percentile(us, 99), max: us[us.length - 1] });
          });
        }
      };
      handle = start(onEvent, n);
    });
  }

  const last = {};
  const variants = [];
  for (const [name, start, stop] of [
    ['addon', (cb) => kq.mediaRawInit('{}', cb), (h) => kq.mediaRawDone(h)],
    ['floor', (cb, n) => native.raise(1, n, cb, { intervalUs: INTERVAL_US, clock: true }), (run) => native.finish(run)],
  ]) {
    // A round yields two samples (median, p99); the p99 is kept aside here.
    variants.push({
      name: `${name}Median`,
      async run(warmup) {
        // The warm-up is short; the stand-in's raiser stops at the release.
        const r = await collect(warmup ? EVENTS / 10 : EVENTS, start, stop);
        last[name] = r;
        return r.median;
      },
    });
    variants.push({ name: `${name}P99`, run: async () => last[name].p99 });
    variants.push({ name: `${name}Max`, run: async () => last[name].max });
  }
  const results = await g.interleave(`latency (${EVENTS} events, one per ${INTERVAL_US} µs)`, variants);
  kq.contextDone();
  return { events: EVENTS, intervalUs: INTERVAL_US, us: results };
});
