'use strict';
// The worker of worker-holds.js: opens the context and a raw push instance,
// reports the instance's events, and closes when told to go on.
const { parentPort } = require('node:worker_threads');
const { lib, open } = require('./prelude');

(async () => {
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('in a worker');
  setTimeout(() => raw.close(), 20);
  const texts = [];
  for await (const e of raw) texts.push(e.text);
  parentPort.postMessage({ texts });
  await new Promise((resolve) => parentPort.once('message', resolve));
  ctx.close();
  parentPort.postMessage({ closed: true });
})();
