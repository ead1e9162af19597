'use strict';
// What the reference scenarios share: bound() runs the scenario's body (an
// async function) in a context bound to the reference library params.ref
// with the configuration params.context (null: the body binds by itself),
// then ends the context; its end or its failure is emitted as the prelude's
// run() does. ab(), sleep() and until() help the bodies.
const { kq, params, run } = require('../prelude');

const ab = (b) => b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Waits, within a bound, for something the library does on its own threads.
async function until(done) {
  for (let i = 0; i < 2000 && !done(); i++) await sleep(5);
}

function bound(body) {
  run(async () => {
    try {
      if (params.context !== null) {
        const status = kq.contextInit('', params.ref, params.log, 0, JSON.stringify(params.context));
        if (status !== 0) throw new Error('contextInit returned ' + status);
      }
      await body();
    } finally {
      kq.contextDone();
    }
  });
}

module.exports = { bound, ab, sleep, until };
