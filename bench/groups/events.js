'use strict';
// Event throughput: the stand-in's own threads raise events into one
// instance's callback, timed from just before the first raise (the creation
// call starts the raising threads) to the last delivery. Against the
// bench-only thread-safe-function path (the floor) and koffi callbacks
// called from the same stand-in threads (the peer).
const g = require('../lib/group');
const { loadPeer } = require('../lib/peer');

// The warm-up raises a tenth; both must split evenly over 8 threads.
const TOTAL = g.scaled(1_000_000, 80);
const SHAPES = [
  { name: '1x', threads: 1, entry: 'KQMediaRawInit' },
  { name: '8x', threads: 8, entry: 'KQMediaRecorderInit' },
];

g.main(async () => {
  // Raw push instances raise the 1-thread shape, recorders the 8-thread one,
  // so that one script serves both; "after" threads start inside the
  // creation call and raise while JavaScript receives.
  g.useScript({
    events: SHAPES.map((s) => ({ on: s.entry, when: 'after', threads: s.threads, count: TOTAL / s.threads })),
  });
  const kq = g.loadAddon();
  const native = g.loadNative();
  const peer = loadPeer();
  // Koffi's queue does not keep the event loop alive by itself.
  const keepAlive = setInterval(() => {}, 1000);

  // Resolves with the nanoseconds from start() to the n-th delivery, then
  // calls stop(). The callback counts only; the arguments arrive either way.
  function timed(n, start, stop) {
    return new Promise((resolve) => {
      let count = 0;
      let t0;
      let handle;
      const onEvent = () => {
        if (++count === n) {
          const ns = g.elapsedNs(t0);
          setImmediate(async () => {
            await stop(handle);
            resolve(ns);
          });
        }
      };
      t0 = g.nowNs();
      handle = start(onEvent);
    });
  }

  const count = (warmup) => (warmup ? TOTAL / 10 : TOTAL);
  const variants = [];
  for (const shape of SHAPES) {
    const perThread = (warmup) => count(warmup) / shape.threads;
    const isRaw = shape.entry === 'KQMediaRawInit';
    variants.push(
      {
        name: `floor${shape.name}`,
        run: (warmup) => timed(count(warmup),
          (cb) => native.raise(shape.threads, perThread(warmup), cb),
          (run) => native.finish(run)),
      },
      {
        name: `addon${shape.name}`,
        // The warm-up stops its raisers early by releasing the instance.
        run: (warmup) => timed(count(warmup),
          (cb) => (isRaw ? kq.mediaRawInit('{}', cb) : kq.mediaRecoderInit('{}', cb)),
          (h) => (isRaw ? kq.mediaRawDone(h) : kq.mediaRecoderDone(h))),
      },
      {
        name: `koffi${shape.name}`,
        run: (warmup) => timed(count(warmup),
          (cb) => (isRaw ? peer.createRaw(cb) : peer.createRecorder(cb)),
          (obj) => obj.release()),
      });
  }
  const results = await g.interleave(`events (${TOTAL} per variant and round)`, variants);
  clearInterval(keepAlive);
  kq.contextDone();

  const out = { total: TOTAL, ns: results, eventsPerSecond: {} };
  for (const [name, s] of Object.entries(results)) {
    out.eventsPerSecond[name] = { median: TOTAL / (s.median / 1e9), min: TOTAL / (s.max / 1e9), max: TOTAL / (s.min / 1e9) };
  }
  return out;
});
