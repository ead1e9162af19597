'use strict';
// A worker of log-file.js: workerData.lines log lines.
const { workerData } = require('node:worker_threads');

const kq = require(workerData.addonPath);
for (let i = 0; i < workerData.lines; i++) kq.mediaRawSetPCM('x');
