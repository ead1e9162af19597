'use strict';
// Several worker threads churn open/close of the one context while this
// thread terminates some of them at random moments (and starts others) and
// churns too, between turns of its event loop. Afterwards: how many opens,
// the most holders any thread saw at once, instances lost under their
// holder, the time per open, and how long this thread's event loop and its
// open() calls were held up.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { session, lib, params, emit, journal, run } = require('./prelude');
const layout = require('./churn-layout');

const { workers: width, durationMs, terminates, minOpens } = params;
// However slow the host (Wine, emulation, a busy machine), the churn goes on
// past durationMs until the workers have opened minOpens times between them,
// this thread once and every termination has happened; this is only its end
// when something is wrong.
const LIMIT_MS = 60000;

run(async () => {
  const shared = new SharedArrayBuffer(layout.BYTES);
  const dying = new Int32Array(shared, layout.DYING.offset, layout.DYING.length);
  const counts = new Int32Array(shared, layout.COUNTS.offset, layout.COUNTS.length);
  const times = new BigInt64Array(shared, layout.TIMES.offset, layout.TIMES.length);
  const began = Date.now();
  const until = began + durationMs;
  const live = new Map();
  const exits = [];
  const errors = [];
  let next = 0;
  const start = () => {
    const index = next++;
    const worker = new Worker(path.join(__dirname, 'churn-worker.js'), { workerData: { shared, index } });
    worker.on('error', (e) => errors.push(String(e && e.stack)));
    exits.push(new Promise((resolve) => worker.once('exit', resolve)));
    worker.once('exit', () => live.delete(index));
    live.set(index, worker);
  };
  for (let i = 0; i < width; i++) start();

  // This thread's timer: the longest gap between its ticks.
  let last = Date.now();
  let longestGap = 0;
  const ticker = setInterval(() => {
    const now = Date.now();
    longestGap = Math.max(longestGap, now - last);
    last = now;
  }, 5);

  // Random terminations, each thread replaced by a new one.
  let terminated = 0;
  const killer = (async () => {
    while (terminated < terminates && Atomics.load(counts, layout.STOP) === 0) {
      await new Promise((resolve) => setTimeout(resolve, 10 + Math.random() * 60));
      const indices = [...live.keys()];
      if (indices.length === 0) continue;
      const index = indices[Math.floor(Math.random() * indices.length)];
      Atomics.store(dying, index, 1);
      live.get(index).terminate();
      terminated++;
      start();
    }
  })();

  // This thread churns too: it opens whenever it can, and never waits.
  let mainOpens = 0;
  let mainRefused = 0;
  let longestOpenMs = 0;
  const enough = () => (Date.now() >= until && Atomics.load(counts, layout.OPENS) >= minOpens && mainOpens > 0 &&
    terminated >= terminates) || Date.now() - began >= LIMIT_MS;
  while (!enough()) {
    const t0 = process.hrtime.bigint();
    let ctx = null;
    try {
      ctx = session.open({ libPath: lib.main });
    } catch (e) {
      if (e.code !== 'ERR_KQMEDIA_CONTEXT_OPEN') throw e;
      mainRefused++;
    }
    longestOpenMs = Math.max(longestOpenMs, Number(process.hrtime.bigint() - t0) / 1e6);
    if (ctx) {
      mainOpens++;
      ctx.rawPush('main').pushJpeg(new ArrayBuffer(4));
      await ctx.close();
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  Atomics.store(counts, layout.STOP, 1);
  await killer;
  await Promise.all(exits);
  clearInterval(ticker);

  // The library's own account: every bind is followed by its release before
  // the next bind.
  let bound = 0;
  let mostBound = 0;
  let binds = 0;
  for (const e of journal()) {
    if (e.fn === 'KQContextInit' && e.status >= 0) {
      bound++;
      binds++;
    } else if (e.fn === 'KQContextDone') {
      bound--;
    }
    mostBound = Math.max(mostBound, bound);
  }
  const after = session.open({ libPath: lib.main });
  await after.close();
  const opens = Atomics.load(counts, layout.OPENS);
  emit({
    opens, mainOpens, refused: Atomics.load(counts, layout.REFUSED) + mainRefused,
    mostHolders: Atomics.load(counts, layout.MOST_HOLDERS), lost: Atomics.load(counts, layout.LOST),
    usPerOpen: opens ? Number(times[0]) / opens / 1000 : 0, terminated, threads: next,
    binds, mostBound, boundAtEnd: bound, longestGap, longestOpenMs, errors,
  });
});
