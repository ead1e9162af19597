'use strict';
// The worker of throwing-worker.js.
const { workerData } = require('node:worker_threads');

const kq = require(workerData.addonPath);
kq.mediaRawInit('c', () => { throw new RangeError('thrown in the worker'); });
