'use strict';
// A worker that opens a capture and ends without closing it
// (worker-capture.js).
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, journal, addonPath } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const worker = new Worker(path.join(__dirname, 'worker-capture.js'), { workerData: { addonPath } });
worker.on('message', emit);
worker.on('exit', () => {
  emit(journal().map((e) => e.fn).filter((f) => f.startsWith('KQMediaAudCap')));
  kq.contextDone();
});
