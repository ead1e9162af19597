'use strict';
// What the scenarios of this folder share beyond the prelude: kqmedia/session
// over the very addon that the prelude loaded (so that both share one process
// state), and small layers.
const fs = require('node:fs');
const Module = require('node:module');
const path = require('node:path');
const { kq, lib, params, emit, journal } = require('../prelude');
const { addonPath, root } = require('../../helpers');

// The layer of the package under test: an installed one brings its own.
const base = !addonPath.endsWith('.node') && fs.existsSync(path.join(addonPath, 'lib', 'session')) ? addonPath : root;
const indexPath = path.join(base, 'index.js');
if (!require.cache[indexPath]) {
  const m = new Module(indexPath);
  Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
  require.cache[indexPath] = m;
}
const session = require(path.join(base, 'lib', 'session'));
const libPath = lib.main;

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

module.exports = { kq, session, libPath, params, emit, journal, layer, waitFor, run };
