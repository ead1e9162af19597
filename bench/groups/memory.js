'use strict';
// Queued event memory: the stand-in raises 1,000,000 events from its own
// thread inside the creation call ("during"), so the JavaScript thread is
// busy the whole time and every event waits in the queue when the call
// returns. The figure is the peak resident-set growth over that call, per
// event; the C allocator's bytes in use over the same call are kept beside
// it, as a reading that pages the allocator kept from an earlier round
// cannot hide. The floor queues as many through the bench-only path, its
// threads joined inside the call just the same.
const g = require('../lib/group');

const EVENTS = g.scaled(1_000_000);

g.main(async () => {
  g.useScript({ events: [{ on: 'KQMediaRawInit', when: 'during', threads: 1, count: EVENTS }] });
  const kq = g.loadAddon();
  const native = g.loadNative();

  // Queues n events inside start(), measures, then lets them all arrive.
  async function queued(n, start, stop) {
    await g.settle(native);
    let delivered = 0;
    let resolveAll;
    const all = new Promise((resolve) => { resolveAll = resolve; });
    const onEvent = () => {
      if (++delivered === n) resolveAll();
    };
    const before = g.memoryStatus();
    const heapBefore = native.heapInUse();
    g.resetPeak();
    const handle = start(onEvent, n);
    const after = g.memoryStatus();
    const heapAfter = native.heapInUse();
    if (delivered !== 0) throw new Error('an event arrived while JavaScript was busy');
    await all;
    stop(handle);
    return { rss: (after.peak - before.rss) / n, heap: (heapAfter - heapBefore) / n };
  }

  const variants = [];
  for (const [name, start, stop] of [
    ['addon', (cb) => kq.mediaRawInit('{}', cb), (h) => kq.mediaRawDone(h)],
    ['floor', (cb, n) => native.raise(1, n, cb, { join: true }), (run) => native.finish(run)],
  ]) {
    // The stand-in's script fixes the count, so the warm-up queues it all too.
    let heap;
    variants.push({
      name,
      async run() {
        const r = await queued(EVENTS, start, stop);
        heap = r.heap;
        return r.rss;
      },
    });
    variants.push({ name: `${name}Heap`, run: async () => heap });
  }
  const results = await g.interleave(`queued memory (${EVENTS} events)`, variants);
  kq.contextDone();
  return { events: EVENTS, bytesPerEvent: results };
});
