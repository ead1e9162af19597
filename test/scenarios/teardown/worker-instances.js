'use strict';
// The worker of worker-ends.js: live instances; once their events flow it
// tells the main thread, and exits the process when workerData.exit says so.
const { parentPort, workerData } = require('node:worker_threads');
const { create } = require('./create');

const kq = require(workerData.addonPath);
create(kq, () => {
  parentPort.postMessage('flowing');
  if (workerData.exit) process.exit(0);
});
