'use strict';
// A worker of throwing-workers.js: calls that throw, for ever.
const { parentPort, workerData } = require('node:worker_threads');

const kq = require(workerData.addon);
parentPort.postMessage('running');
for (;;) {
  try { kq.mediaConfluenceGetJpg('not a handle'); } catch { /* expected */ }
  try { kq.mediaConfluenceProc(1, [{ x: Symbol('x') }]); } catch { /* expected */ }
  try { kq.contextDone(); kq.mediaAudCapStart({}, {}, 5); } catch { /* expected */ }
}
