'use strict';
// Compositions whose environment ends while their calls are in flight: a
// worker terminated in the middle of them, then this process exiting in the
// middle of them. Neither may crash or hang; the journal shows the releases.
const { Worker, isMainThread, parentPort } = require('node:worker_threads');

const kq = require(process.env.KQ_TEST_ADDON);
// kqmedia/session over that very addon.
const indexPath = process.env.KQ_TEST_INDEX;
if (!require.cache[indexPath]) {
  const Module = require('node:module');
  const m = new Module(indexPath);
  Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
  require.cache[indexPath] = m;
}
const { open } = require(process.env.KQ_TEST_SESSION);

const emit = (value) => console.log(`@@${JSON.stringify(value)}`);
const plane = (n) => new Uint8Array(n).fill(7);
const layer = { srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2, pY: plane(8), pU: plane(2), pV: plane(2) };

// Three frames queued on a composition; nothing waits for them.
function queueFrames(context) {
  const c = context.composition('{}');
  for (let i = 0; i < 3; i++) c.renderAsync([layer]).catch(() => {});
  return c;
}

if (!isMainThread) {
  const context = open({ libPath: process.env.KQ_TEST_STANDIN });
  queueFrames(context);
  parentPort.postMessage(3);
} else {
  const worker = new Worker(__filename);
  worker.once('message', (queued) => {
    worker.terminate().then(() => {
      emit({ workerEnded: true, queuedBefore: queued });
      // The worker's context stays bound; this thread works through it.
      kq.contextDone();
      const context = open({ libPath: process.env.KQ_TEST_STANDIN });
      queueFrames(context);
      emit({ exiting: true });
      setTimeout(() => process.exit(0), 30);
    });
  });
}
