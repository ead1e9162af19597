'use strict';
// One churning thread: opens the context, checks that it is the only holder,
// uses an instance under it, closes, and again, until the scenario stops it. The
// scenario terminates such threads at random moments.
const { workerData } = require('node:worker_threads');
const { session, lib } = require('./prelude');
const { HOLDING, DYING, COUNTS, TIMES, OPENS, REFUSED, LOST, MOST_HOLDERS, STOP } = require('./churn-layout');

const { shared, index } = workerData;
const holding = new Int32Array(shared, HOLDING.offset, HOLDING.length);
const dying = new Int32Array(shared, DYING.offset, DYING.length);
const counts = new Int32Array(shared, COUNTS.offset, COUNTS.length);
const times = new BigInt64Array(shared, TIMES.offset, TIMES.length);
const picture = new ArrayBuffer(16);
// For a short pause after a refused open: a churning thread need not spin.
const pause = new Int32Array(new SharedArrayBuffer(4));

// The threads that hold the context now, leaving out those being terminated
// (their context goes when their environment is torn down).
function holders() {
  let n = 0;
  for (let i = 0; i < holding.length; i++) if (Atomics.load(holding, i) === 1 && Atomics.load(dying, i) === 0) n++;
  return n;
}

while (Atomics.load(counts, STOP) === 0) {
  const start = process.hrtime.bigint();
  let ctx;
  try {
    ctx = session.open({ libPath: lib.main });
  } catch (e) {
    if (e.code !== 'ERR_KQMEDIA_CONTEXT_OPEN') throw e;
    Atomics.add(counts, REFUSED, 1);
    Atomics.wait(pause, 0, 0, Math.random() < 0.5 ? 0 : 1);
    continue;
  }
  Atomics.add(times, 0, process.hrtime.bigint() - start);
  Atomics.store(holding, index, 1);
  const seen = holders();
  let most = Atomics.load(counts, MOST_HOLDERS);
  while (seen > most && Atomics.compareExchange(counts, MOST_HOLDERS, most, seen) !== most) most = Atomics.load(counts, MOST_HOLDERS);
  try {
    const raw = ctx.rawPush('churn');
    raw.pushJpeg(picture);
    raw.close();
  } catch {
    // The instance was lost under its holder.
    Atomics.add(counts, LOST, 1);
  }
  Atomics.store(holding, index, 0);
  ctx.close();
  Atomics.add(counts, OPENS, 1);
}
