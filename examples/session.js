#!/usr/bin/env node
// kqmedia/session, the object layer, driving the reference media library
// (or the library named by KQMEDIA_LIB): a composed picture to
// out/session.jpg, a recording piped into out/session.bin, and half a second
// of the tone device captured as a stream. (Where the runtime has `using`,
// Node.js 24 and TypeScript, `await using context = open(...)` replaces the
// try/finally blocks: every object has [Symbol.asyncDispose].)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { Readable } = require('node:stream');
const { pipeline } = require('node:stream/promises');
const { open, KqMediaError } = require('kqmedia/session');

const out = path.join(__dirname, '..', 'out');
// The reference library of this platform's build folder (build/, or
// KQMEDIA_BUILD_DIR; on Windows the cross build of npm run build:win).
const libPath = process.env.KQMEDIA_LIB || require('../scripts/common').libraries().reference;

async function main() {
  const context = open({ libPath, contextText: { outputDir: out } });
  try {
    await run(context);
  } finally {
    await context.close(); // releases whatever is still open, then unbinds
  }
}

async function run(context) {
  // A blue canvas with a white 4:2:0 square on it.
  const composition = context.composition({ width: 320, height: 180 });
  try {
    composition.background({ trackStyle: 1, imgName: 'color', imgValue: '#2050c0', dstWidth: 320, dstHeight: 180 });
    const square = { x: 120, y: 50, dstWidth: 80, dstHeight: 80, srcWidth: 16, srcHeight: 16, nYStride: 16,
      nUStride: 8, nVStride: 8, pY: Buffer.alloc(256, 235), pU: Buffer.alloc(64, 128), pV: Buffer.alloc(64, 128) };
    composition.on('event', (first, second, text) => console.log(`composition event ${first} ${second} ${text}`));
    composition.compose([square]);
    fs.writeFileSync(path.join(out, 'session.jpg'), composition.jpeg());
  } finally {
    await composition.close();
  }

  // A recorder fed by a stream; its last event (the file closed) ends the loop.
  const recorder = context.recorder({ file: 'session.bin', notifyBytes: 4096 });
  const events = (async () => {
    for await (const { first, second } of recorder) console.log(`recorder event ${first}: ${second} bytes`);
  })();
  const blocks = Array.from({ length: 8 }, (_, i) => Buffer.alloc(1024, i));
  await pipeline(Readable.from(blocks), recorder.createWriteStream());
  await events;

  // The tone device as a Readable, stopped by a signal after 500 ms.
  const capture = context.audioCapture();
  const format = capture.start('tone');
  let bytes = 0;
  try {
    for await (const chunk of capture.stream({ signal: AbortSignal.timeout(500) })) bytes += chunk.length;
  } catch (error) {
    if (error.name !== 'AbortError' && error.name !== 'TimeoutError') throw error;
  }
  console.log(`captured ${bytes / 4} frames at ${format.samplerate} Hz, ${format.channels} channels`);
  await capture.close();

  // An RGBA picture, its size named: a size past the buffer would be a
  // RangeError here, before the library could read past it.
  const raw = context.rawPush({ video: 'session.y4m', width: 16, height: 16 });
  raw.pushRgba(Buffer.alloc(16 * 16 * 4, 200), { width: 16, height: 16, stride: 64 });
  // A refused push: the library's status, and where to read its reason.
  try {
    raw.pushRgba(new Uint8Array(8 * 8 * 4), { width: 8, height: 8 });
  } catch (error) {
    if (!(error instanceof KqMediaError)) throw error;
    console.log(`${error.operation} refused with status ${error.status} (by the ${error.refusedBy})`);
  }
  await raw.close();
}

fs.mkdirSync(out, { recursive: true });
main().then(() => console.log(`wrote ${path.join('out', 'session.jpg')} and ${path.join('out', 'session.bin')}`));
