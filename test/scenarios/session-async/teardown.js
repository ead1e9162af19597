'use strict';
// Instances whose environment ends while their calls are in flight: a
// worker terminated in the middle of them, then this process exiting in the
// middle of them. Neither may crash or hang; the journal shows the releases.
// params.kind: a composition by default, else a name in PUSHES.
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const { kq, session, libPath, params, emit, layer, PUSHES } = require('./common');

const kind = (isMainThread ? params.kind : workerData.kind) || 'composition';

// Three calls queued on an instance; nothing waits for them.
function queueFrames(context) {
  if (kind === 'composition') {
    const c = context.composition('{}');
    for (let i = 0; i < 3; i++) c.renderAsync([layer(i)]).catch(() => {});
    return c;
  }
  const call = PUSHES[kind];
  const instance = call.open(context);
  for (let i = 0; i < 3; i++) call.async(instance, i).catch(() => {});
  return instance;
}

if (!isMainThread) {
  queueFrames(session.open({ libPath }));
  parentPort.postMessage(3);
} else {
  const worker = new Worker(__filename, { workerData: { kind } });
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
