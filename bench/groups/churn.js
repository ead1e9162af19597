'use strict';
// Churn: 100,000 Init/Done pairs of each instance kind per round. The cost
// per pair is timed per kind; the resident set is read after a warm-up round
// and again after the measured rounds, each time once the event loop has run
// (thread-safe functions finish closing there), the heap is collected and
// the allocator has handed its free pages back. The group runs with a fixed
// young generation (see bench/run.js), so that the JavaScript heap does not
// grow its semi-spaces in the middle of the run.
const g = require('../lib/group');

// Pairs between two turns of the event loop, where released functions close.
const BATCH = 1000;
const PAIRS = g.scaled(100_000, BATCH);

g.main(async () => {
  g.useScript({});
  const kq = g.loadAddon();
  const native = g.loadNative();
  const noop = () => {};

  const kinds = {
    raw: () => kq.mediaRawDone(kq.mediaRawInit('{}', noop)),
    recorder: () => kq.mediaRecoderDone(kq.mediaRecoderInit('{}', noop)),
    composition: () => kq.mediaConfluenceDone(kq.mediaConfluenceInit('{}', noop)),
    audioCapture: () => kq.mediaAudCapDone(kq.mediaAudCapInit(noop)),
  };
  const turn = () => new Promise((resolve) => setImmediate(resolve));
  // The resident set, the C allocator's bytes in use (native growth) and the
  // JavaScript heap's committed size.
  const reading = () => ({
    rss: g.memoryStatus().rss,
    nativeInUse: native.heapInUse(),
    jsHeapTotal: process.memoryUsage().heapTotal,
  });

  // Read once the last kind of a round is done: after the warm-up round (the
  // baseline, every kind's allocations at their steady state) and after each
  // measured round.
  const lastKind = Object.keys(kinds).pop();
  let baseline;
  const afterEachRound = [];
  const variants = Object.entries(kinds).map(([name, pair]) => ({
    name,
    async run(warmup) {
      let busyNs = 0;
      for (let done = 0; done < PAIRS; done += BATCH) {
        const start = g.nowNs();
        // Done answers 0 only for a handle that named a live instance.
        for (let i = 0; i < BATCH; i++) {
          if (pair() !== 0) throw new Error(`${name}: a pair did not answer 0`);
        }
        busyNs += g.elapsedNs(start);
        await turn();
      }
      if (name === lastKind) {
        await g.settle(native);
        if (warmup) baseline = reading();
        else afterEachRound.push(reading());
      }
      return busyNs / PAIRS / 1000;
    },
  }));

  const results = await g.interleave(`churn (${PAIRS} pairs per kind and round)`, variants);
  const final = afterEachRound[afterEachRound.length - 1];
  kq.contextDone();
  return {
    pairs: PAIRS,
    usPerPair: results,
    memory: {
      baseline,
      final,
      rssGrowthBytes: final.rss - baseline.rss,
      nativeGrowthBytes: final.nativeInUse - baseline.nativeInUse,
      jsHeapGrowthBytes: final.jsHeapTotal - baseline.jsHeapTotal,
      afterEachRound,
    },
  };
});
