'use strict';
// Eight workers (workers-race-thread.js) that open at the same moment.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { lib, emit, journal, open, sleep, run } = require('./prelude');

run(async () => {
  // The gate, and how many workers wait at it.
  const gate = new Int32Array(new SharedArrayBuffer(8));
  const workers = Array.from({ length: 8 }, () =>
    new Worker(path.join(__dirname, 'workers-race-thread.js'), { workerData: { gate } }));
  const answers = workers.map((w) => new Promise((resolve) => w.once('message', resolve)));
  const exits = workers.map((w) => new Promise((resolve) => w.once('exit', resolve)));
  // Opened once all eight are there, however long they take to start.
  while (Atomics.load(gate, 1) < workers.length) await sleep(5);
  Atomics.store(gate, 0, 1);
  Atomics.notify(gate, 0);
  const got = await Promise.all(answers);
  for (const w of workers) w.postMessage('done');
  await Promise.all(exits);
  emit({ got, inits: journal().filter((e) => e.fn === 'KQContextInit').length,
    afterwards: !open({ libPath: lib.main }).closed });
});
