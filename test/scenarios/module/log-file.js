'use strict';
// Log lines from the main thread and from four workers (log-file-worker.js),
// with KQMEDIA_LOG_FILE set before the module loaded.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, params, addonPath } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
// Read when the module first loads: a later value changes nothing.
process.env.KQMEDIA_LOG_FILE = '';
const workers = [0, 1, 2, 3].map(() => new Worker(path.join(__dirname, 'log-file-worker.js'),
  { workerData: { addonPath, lines: params.lines } }));
let left = workers.length;
for (const w of workers) {
  w.on('exit', () => {
    if (--left === 0) {
      kq.contextDone();
      emit('end');
    }
  });
}
