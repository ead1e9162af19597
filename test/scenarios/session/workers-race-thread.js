'use strict';
// A worker of workers-race.js: waits at the gate, then tries to open.
const { parentPort, workerData } = require('node:worker_threads');
const { lib, open } = require('./prelude');

// Counted in at the gate (its second slot), then held there until it opens.
Atomics.add(workerData.gate, 1, 1);
Atomics.wait(workerData.gate, 0, 0);
let ctx = null;
let code = null;
try {
  ctx = open({ libPath: lib.main });
} catch (e) {
  code = e.code;
}
parentPort.postMessage({ opened: ctx !== null, code });
parentPort.once('message', () => {
  if (ctx) ctx.close();
  parentPort.close();
});
