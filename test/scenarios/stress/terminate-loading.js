'use strict';
// Workers that load the module (and the object layer) and then call into it,
// terminated at a random moment around the load: while the module registers
// in the worker, while the layer attaches, or during a call that makes a
// thread-safe function, calls a callback or builds an answer. Whatever moment
// the termination meets, the process goes on; at the end it reports how many
// workers were terminated before, during and after their load.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, addonPath, params, packageRoot } = require('../session/prelude');

// Three workers in four are terminated within spreadUs of the start of the
// module's registration (it takes some 250 us here), the others at any moment
// within lateUs of the end of their load, in their calls.
const { rounds = 12, workers = 8, spreadUs = 400, lateUs = 15000 } = params;
const STARTED = 0;
const REGISTERING = 1;
const LOADED = 2;

function spinMicroseconds(us) {
  const end = process.hrtime.bigint() + BigInt(Math.round(us * 1000));
  while (process.hrtime.bigint() < end);
}

// One worker: waits until it is about to load, lets a random time pass and
// terminates it; resolves with where the termination met it.
function oneWorker() {
  const flags = new Int32Array(new SharedArrayBuffer(12));
  const w = new Worker(path.join(__dirname, 'terminate-loading-worker.js'), {
    workerData: { flags, addonPath, packageRoot, libPath: lib.main },
  });
  const ended = new Promise((resolve) => {
    w.on('exit', resolve);
    // A worker's own error ends it as well; it would show a fault here.
    w.on('error', (e) => console.error(`worker error: ${e && e.stack}`));
  });
  return { w, flags, ended };
}

async function round() {
  const started = Array.from({ length: workers }, oneWorker);
  const seen = { before: 0, during: 0, after: 0 };
  for (const [i, { w, flags }] of started.entries()) {
    // Waits (at most 2 s each) for the worker to reach its load, without
    // blocking this thread's loop: some hosts start a worker from it.
    const deadline = Date.now() + 2000;
    while (Atomics.load(flags, STARTED) === 0 && Date.now() < deadline) await new Promise(setImmediate);
    if (i % 4 !== 3) {
      // Deno's require of a .node file does not go through process.dlopen:
      // there the worker is terminated after its load.
      const until = Date.now() + 200;
      while (Atomics.load(flags, REGISTERING) === 0 && Atomics.load(flags, LOADED) === 0 && Date.now() < until) {
        Atomics.wait(flags, REGISTERING, 0, 1);
      }
      spinMicroseconds(Math.random() * spreadUs);
    } else {
      // After its load (however long a busy machine makes it), in its calls.
      const until = Date.now() + 2000;
      while (Atomics.load(flags, LOADED) === 0 && Date.now() < until) Atomics.wait(flags, LOADED, 0, 1);
      spinMicroseconds(Math.random() * lateUs);
    }
    const where = Atomics.load(flags, REGISTERING) === 0 ? 'before' : Atomics.load(flags, LOADED) === 0 ? 'during' : 'after';
    seen[where]++;
    w.terminate();
  }
  await Promise.all(started.map((s) => s.ended));
  return seen;
}

(async () => {
  // The context is in place so that the workers' calls reach the library.
  kq.contextInit('', lib.main, 0, 0, '');
  const totals = { before: 0, during: 0, after: 0 };
  for (let i = 0; i < rounds; i++) {
    const seen = await round();
    for (const k of Object.keys(totals)) totals[k] += seen[k];
  }
  kq.contextDone();
  emit({ totals, keys: Object.keys(kq) });
})();
