'use strict';
// Eight workers (workers-end-worker.js) with events flowing, every other one
// releasing its instances, all terminated.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, addonPath } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
let finished = 0;
for (let i = 0; i < 8; i++) {
  const w = new Worker(path.join(__dirname, 'workers-end-worker.js'),
    { workerData: { addon: addonPath, release: i % 2 === 0 } });
  w.on('message', (m) => {
    if (m.handles.some((h) => h === 0)) console.error('init failed');
    w.terminate();
  });
  w.on('exit', () => {
    if (++finished === 8) {
      kq.contextDone();
      emit(finished);
    }
  });
  w.on('error', (e) => console.error(e));
}
