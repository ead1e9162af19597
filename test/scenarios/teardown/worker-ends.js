'use strict';
// A worker (worker-instances.js) with live instances, ended as params.end
// names once its events flow.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, params, addonPath } = require('../prelude');

// What the main thread does once the worker's events flow.
const onFlowing = {
  'calls process.exit': () => {},
  'is terminated': () => w.terminate(),
  'is still running when the main thread finishes': () => w.unref(),
  'has its instances released by contextDone and then ends by itself': () => kq.contextDone(),
};

kq.contextInit('', lib.main, 0, 0, '');
const w = new Worker(path.join(__dirname, 'worker-instances.js'),
  { workerData: { addonPath, exit: params.end === 'calls process.exit' } });
w.on('error', (e) => emit(['error', String(e)]));
w.on('message', (m) => {
  emit(m);
  onFlowing[params.end]();
});
w.on('exit', (code) => {
  emit(['exit', code]);
  kq.contextDone();
});
