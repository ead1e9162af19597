'use strict';
// Compositions whose environment ends while their calls are in flight: a
// worker terminated in the middle of them, then this process exiting in the
// middle of them. Neither may crash or hang; the journal shows the releases.
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { kq, session, libPath, emit, journal, layer, waitFor } = require('./common');

// Resolves once the library has been called `n` times for a frame: the
// environment ends with a call inside, whatever the speed of the thread
// that makes it.
const procsMade = (n) => waitFor(() => journal().filter((e) => e.fn === 'KQMediaCombineProc').length >= n);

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
  worker.once('message', async (queued) => {
    await procsMade(1);
    await worker.terminate();
    emit({ workerEnded: true, queuedBefore: queued });
    // A context that the worker left bound goes first.
    kq.contextDone();
    const made = journal().filter((e) => e.fn === 'KQMediaCombineProc').length;
    queueFrames(session.open({ libPath }));
    await procsMade(made + 1);
    emit({ exiting: true });
    process.exit(0);
  });
}
