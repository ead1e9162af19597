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

// The asynchronous calls of a raw push and a recorder, by name: each makes
// call number i (its pass, or for a write its length, is 10 + i) on the
// instance `open` gives, and its synchronous twin does the same on the
// JavaScript thread's turn.
const PUSHES = {
  rgba: {
    open: (context) => context.rawPush('{}'), fn: 'KQMediaRawSetRGBA',
    async: (raw, i) => raw.pushRgbaAsync(Buffer.alloc(16, i), { width: 2, height: 2, pass: 10 + i }),
    sync: (raw, i) => raw.pushRgba(Buffer.alloc(16, i), { width: 2, height: 2, pass: 10 + i }),
  },
  jpeg: {
    open: (context) => context.rawPush('{}'), fn: 'KQMediaRawSetJpg',
    async: (raw, i) => raw.pushJpegAsync(Buffer.alloc(16, i), { pass: 10 + i }),
    sync: (raw, i) => raw.pushJpeg(Buffer.alloc(16, i), { pass: 10 + i }),
  },
  yuv: {
    open: (context) => context.rawPush('{}'), fn: 'KQMediaRawSetYUV',
    async: (raw, i) => raw.pushYuvAsync({ width: 2, height: 2, pass: 10 + i }),
    sync: (raw, i) => raw.pushYuv({ width: 2, height: 2, pass: 10 + i }),
  },
  pcm: {
    open: (context) => context.rawPush('{}'), fn: 'KQMediaRawSetPCM',
    async: (raw, i) => raw.pushPcmAsync(Buffer.alloc(16, i), { sampleRate: 48000, channels: 2, bits: 16, pass: 10 + i }),
    sync: (raw, i) => raw.pushPcm(Buffer.alloc(16, i), { sampleRate: 48000, channels: 2, bits: 16, pass: 10 + i }),
  },
  write: {
    open: (context) => context.recorder('{}'), fn: 'KQMediaRecorderSetData',
    async: (rec, i) => rec.writeAsync(Buffer.alloc(10 + i, i)),
    sync: (rec, i) => rec.write(Buffer.alloc(10 + i, i)),
  },
};

// A garbage collection, where the host lets a script start one.
function collectGarbage() {
  if (globalThis.Bun) {
    globalThis.Bun.gc(true);
    return true;
  }
  if (typeof global.gc === 'function') {
    global.gc();
    return true;
  }
  return false;
}

// Waits until predicate() holds. The bound is a safety net only: what it waits
// for is work another thread does, which a slow machine may take seconds to
// start.
async function waitFor(predicate, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (!predicate() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 5));
  if (!predicate()) throw new Error('timed out');
}

module.exports = {
  kq, session, libPath, params, emit, journal, layer, waitFor, run, PUSHES, collectGarbage,
};
