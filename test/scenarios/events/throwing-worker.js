'use strict';
// A worker (throwing-worker-thread.js) whose callback throws at every event.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, addonPath } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
const w = new Worker(path.join(__dirname, 'throwing-worker-thread.js'), { workerData: { addonPath } });
w.on('error', (e) => emit(['error', e.name, e.message]));
w.on('exit', (code) => {
  emit(['exit', code]);
  kq.contextDone();
});
