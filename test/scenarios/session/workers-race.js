'use strict';
// Eight workers (workers-race-thread.js) that open at the same moment.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { lib, emit, journal, open, sleep, run } = require('./prelude');

run(async () => {
  const gate = new Int32Array(new SharedArrayBuffer(4));
  const workers = Array.from({ length: 8 }, () =>
    new Worker(path.join(__dirname, 'workers-race-thread.js'), { workerData: { gate } }));
  const answers = workers.map((w) => new Promise((resolve) => w.once('message', resolve)));
  const exits = workers.map((w) => new Promise((resolve) => w.once('exit', resolve)));
  await sleep(100);
  Atomics.store(gate, 0, 1);
  Atomics.notify(gate, 0);
  const got = await Promise.all(answers);
  for (const w of workers) w.postMessage('done');
  await Promise.all(exits);
  emit({ got, inits: journal().filter((e) => e.fn === 'KQContextInit').length,
    afterwards: !open({ libPath: lib.main }).closed });
});
