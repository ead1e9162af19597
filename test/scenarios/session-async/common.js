'use strict';
// What the scenarios of this folder share: the addon under test and
// kqmedia/session over that very addon (so that both share one process
// state), the stand-in's journal, results on standard output, small layers.
const fs = require('node:fs');
const Module = require('node:module');

const kq = require(process.env.KQ_TEST_ADDON);
const indexPath = process.env.KQ_TEST_INDEX;
if (!require.cache[indexPath]) {
  const m = new Module(indexPath);
  Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
  require.cache[indexPath] = m;
}
const session = require(process.env.KQ_TEST_SESSION);
const libPath = process.env.KQ_TEST_STANDIN;

// One result line; the test reads every "@@" line as JSON.
const emit = (value) => console.log(`@@${JSON.stringify(value)}`);

function journal() {
  const file = process.env.KQSTANDIN_JOURNAL;
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// A 4×2 YUV layer at x whose planes hold fill, fill + 1 and fill + 2.
function layer(x, fill = 0x10) {
  return {
    x, srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2,
    pY: Buffer.alloc(8, fill), pU: new Uint8Array(2).fill(fill + 1), pV: new Uint8Array(2).fill(fill + 2),
  };
}

async function waitFor(predicate) {
  for (let i = 0; i < 1000 && !predicate(); i++) await new Promise((resolve) => setTimeout(resolve, 5));
  if (!predicate()) throw new Error('timed out');
}

// Runs the scenario; its end (or its failure, with the stack) is emitted.
function run(body) {
  body().then(() => emit({ finished: true }), (error) => {
    emit({ failure: String(error && error.stack) });
    process.exitCode = 1;
  });
}

module.exports = { kq, session, libPath, emit, journal, layer, waitFor, run };
