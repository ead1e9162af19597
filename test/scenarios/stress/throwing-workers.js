'use strict';
// Twenty-four workers (throwing-worker.js) making calls that throw,
// terminated in the middle of them.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { emit, addonPath } = require('../prelude');

let ended = 0;
const total = 24;
for (let i = 0; i < total; i++) {
  const w = new Worker(path.join(__dirname, 'throwing-worker.js'), { workerData: { addon: addonPath } });
  w.once('message', () => setTimeout(() => w.terminate(), i % 6));
  w.on('exit', () => { if (++ended === total) emit(ended); });
}
