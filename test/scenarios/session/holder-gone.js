'use strict';
// While a worker holds the context, an open here is refused at once; once the
// worker has ended without closing, its context is gone with it and an open
// here works.
const path = require('node:path');
const { once } = require('node:events');
const { Worker } = require('node:worker_threads');
const { session, lib, params, emit, calls, run } = require('./prelude');
const { host } = require('../prelude');

// A worker that ends by itself has released its context on its way out
// (the layer's 'exit' listener there), before its 'exit' comes here, on every
// host. Node.js and Bun have also torn down a terminated worker's
// environment (its cleanup hooks, which end the hold) when its 'exit' comes;
// Deno reports a termination first and tears down a moment later.
async function openAfterTeardown() {
  for (let waited = 0; ; waited += 10) {
    try {
      return session.open({ libPath: lib.main });
    } catch (e) {
      if (host !== 'deno' || params.how !== 'terminate' || waited >= 2000) throw e;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }
}

run(async () => {
  const gate = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(path.join(__dirname, 'holder-ends.js'), { workerData: { how: params.how, gate } });
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  const thrown = [];
  worker.on('error', (e) => thrown.push(e.message));
  await once(worker, 'message');
  const started = process.hrtime.bigint();
  let refused;
  try {
    session.open({ libPath: lib.main }).close();
  } catch (e) {
    refused = e.code;
  }
  const refusedMs = Number(process.hrtime.bigint() - started) / 1e6;
  if (params.how === 'terminate') {
    await worker.terminate();
  } else {
    Atomics.store(gate, 0, 1);
    Atomics.notify(gate, 0);
  }
  const code = await exited;
  const ctx = await openAfterTeardown();
  const raw = ctx.rawPush('here');
  emit({ refused, refusedMs, code, thrown, pushed: raw.pushJpeg(new ArrayBuffer(4)),
    released: [calls('KQMediaRawDown').length, calls('KQContextDone').length] });
  await ctx.close();
});
