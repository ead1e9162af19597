'use strict';
// A worker thread that opened the context ends without closing it, in the
// way its workerData names: 'return' (its code runs out), 'exit'
// (process.exit() in the worker), 'throw' (an uncaught exception) or
// 'terminate' (the parent's worker.terminate()).
const { workerData, parentPort } = require('node:worker_threads');
const { session, lib } = require('./prelude');

const ctx = session.open({ libPath: lib.main });
const raw = ctx.rawPush('in a worker');
raw.pushJpeg(new ArrayBuffer(4));
// So that 'return' can run out: the instance would keep the thread alive.
raw.unref();
parentPort.postMessage('opened');
if (workerData.how === 'terminate') {
  // Idle until terminated. (Not in Atomics.wait: Deno does not tear down a
  // worker terminated there.) The timer keeps the context and its instance
  // reachable: collected, they would close and end the hold before the
  // parent's open.
  setInterval(() => [ctx, raw], 1000);
} else {
  // The parent tries its own open before this thread ends.
  Atomics.wait(workerData.gate, 0, 0);
}
if (workerData.how === 'exit') process.exit(0);
if (workerData.how === 'throw') throw new Error('the worker gives up');
