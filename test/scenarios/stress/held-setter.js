'use strict';
// One role of held-roles.js's row params.setter on the main thread
// (params.mine), the other in a worker (held-worker.js).
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { kq, lib, emit, params, addonPath } = require('../prelude');
const ROLES = require('./held-roles');

const { setter, mine, theirs } = params;
const roles = ROLES[setter];
kq.contextInit('', lib.main, 0, 0, '');
const h = roles.create(kq);
const w = new Worker(path.join(__dirname, 'held-worker.js'),
  { workerData: { addon: addonPath, h, setter, role: theirs } });
const answers = {};
w.once('message', () => {
  w.postMessage('go');
  answers[mine] = roles[mine](kq, h);
  w.once('message', (answer) => { answers[theirs] = answer; });
});
w.on('exit', () => {
  kq.contextDone();
  emit(answers);
});
