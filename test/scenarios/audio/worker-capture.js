'use strict';
// The worker of worker.js: opens a capture and ends.
const { parentPort, workerData } = require('node:worker_threads');

const kq = require(workerData.addonPath);
parentPort.postMessage(kq.mediaAudCapInit(() => {}) > 0);
