'use strict';
// What the scenarios of this folder share beyond the session prelude
// (kqmedia/session over the very addon that the prelude loaded): small
// layers, and a bounded wait.
const { kq, lib, params, emit, journal, session, run } = require('../session/prelude');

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

module.exports = { kq, session, libPath, params, emit, journal, layer, waitFor, run };
