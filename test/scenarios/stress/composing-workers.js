'use strict';
// Twelve workers (composing-worker.js) that compose lists of layers; every
// other one loops until it is terminated mid-call.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, addonPath } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
const statuses = [];
let ended = 0;
const total = 12;
for (let i = 0; i < total; i++) {
  const w = new Worker(path.join(__dirname, 'composing-worker.js'),
    { workerData: { addon: addonPath, loop: i % 2 === 0 } });
  w.once('message', (status) => {
    statuses.push(status);
    if (i % 2 === 0) setTimeout(() => w.terminate(), i % 5);
  });
  w.on('exit', () => {
    if (++ended === total) {
      kq.contextDone();
      emit(statuses);
    }
  });
}
