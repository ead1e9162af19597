'use strict';
// A worker (worker-holds-thread.js) that holds the context while the main
// thread tries to open one, then closes it.
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { lib, emit, open, failure, run } = require('./prelude');

run(async () => {
  const worker = new Worker(path.join(__dirname, 'worker-holds-thread.js'));
  const threadId = worker.threadId;
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  const first = await new Promise((resolve) => worker.once('message', resolve));
  const refused = failure(() => open({ libPath: lib.main }));
  worker.postMessage('go on');
  await new Promise((resolve) => worker.once('message', resolve));
  await exited;
  const mine = open({ libPath: lib.main });
  emit({ texts: first.texts, refused, threadId, mainOpen: !mine.closed });
  mine.close();
});
