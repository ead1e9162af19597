'use strict';
// Compositions whose environment ends while their calls are in flight: a
// worker terminated in the middle of them, then this process exiting in the
// middle of them. Neither may crash or hang; the journal shows the releases.
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { kq, session, libPath, emit, layer } = require('./common');

// Three frames queued on a composition; nothing waits for them.
function queueFrames(context) {
  const c = context.composition('{}');
  for (let i = 0; i < 3; i++) c.renderAsync([layer(i)]).catch(() => {});
  return c;
}

if (!isMainThread) {
  queueFrames(session.open({ libPath }));
  parentPort.postMessage(3);
} else {
  const worker = new Worker(__filename);
  worker.once('message', (queued) => {
    worker.terminate().then(() => {
      emit({ workerEnded: true, queuedBefore: queued });
      // A context that the worker left bound goes first.
      kq.contextDone();
      queueFrames(session.open({ libPath }));
      emit({ exiting: true });
      setTimeout(() => process.exit(0), 30);
    });
  });
}
