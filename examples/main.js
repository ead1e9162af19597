#!/usr/bin/env node
// The main job: binds the addon to a media library with the log on and
// drives each area once. By default it uses the stand-in library that the
// build makes (in build/, or KQMEDIA_BUILD_DIR; on Windows the cross build
// of npm run build:win); KQMEDIA_LIB (and KQMEDIA_DEP) point it at another
// one.
'use strict';
const kq = require('..');
const built = require('../scripts/common').libraries();

const libPath = process.env.KQMEDIA_LIB || built.main;
const depPath = process.env.KQMEDIA_DEP ?? built.dep;
const standIn = !process.env.KQMEDIA_LIB;

// The stand-in raises a few events from threads of its own after each
// creation; a real library raises its own.
if (standIn) {
  process.env.KQSTANDIN_SCRIPT_JSON = JSON.stringify({
    events: [
      { on: 'KQMediaRawInit', when: 'after', threads: 2, count: 3, intervalUs: 2000 },
      { on: 'KQMediaCombineInit', when: 'during', threads: 1, count: 1, text: 'composition ready' },
    ],
  });
}

const status = kq.contextInit(depPath, libPath, 1, 0, '{}');
console.log(`contextInit returned ${status}`);
if (status < 0) process.exit(1);

// Audio capture answers through its callbacks before each call returns.
const capture = kq.mediaAudCapInit((devices) => console.log(`devices: ${devices}`));
if (capture) {
  kq.mediaAudCapStart(capture, 'Mic A', (bits, rate, channels) =>
    console.log(`capture format: ${bits} bits, ${rate} Hz, ${channels} channels`));
  const buffer = new ArrayBuffer(4096);
  for (let i = 0; i < 3; i++) {
    kq.mediaAudCapRead(capture, buffer, (frames, time) => console.log(`read ${frames} frames at ${time}`));
  }
  console.log(`mediaAudCapDone returned ${kq.mediaAudCapDone(capture)}`);
}

// A composition fed with a background and a list of layers.
const composition = kq.mediaConfluenceInit('{"width":640,"height":360}', (first, second, text) =>
  console.log(`composition event: ${first} ${second} "${text}"`));
const plane = (w, h, v) => new Uint8Array(w * h).fill(v);
kq.mediaConfluenceAddBackImg(composition, { trackStyle: 1, imgName: 'file', imgValue: 'background.jpg',
  x: 0, y: 0, dstWidth: 640, dstHeight: 360 });
const layers = [0, 1, 2].map((i) => ({
  x: 20 + 200 * i, y: 40, dstWidth: 180, dstHeight: 120, scaleMode: ['fit', 'fill', 'stretch'][i],
  trackStyle: 0, srcWidth: 64, srcHeight: 48, yuvSpace: 'BT709',
  pY: plane(64, 48, 100 + i), pU: plane(32, 24, 128), pV: plane(32, 24, 128),
  nYStride: 64, nUStride: 32, nVStride: 32,
}));
console.log(`mediaConfluenceProc returned ${kq.mediaConfluenceProc(composition, layers)}`);
console.log(`picture answer: ${kq.mediaConfluenceGetJpg(composition).slice(0, 60)}`);

// A raw push instance whose events come from the library's threads.
const expected = standIn ? 6 : 0;
let received = 0;
const raw = kq.mediaRawInit('{"name":"example"}', (first, second, text) => {
  received++;
  console.log(`raw push event: ${first} ${second} "${text}"`);
  if (received === expected) finish();
});
console.log(`mediaRawInit returned handle ${raw}`);
console.log(`mediaRawSetJpg returned ${kq.mediaRawSetJpg(raw, new ArrayBuffer(64), 64, 1)}`);
console.log(`mediaRawSetPCM returned ${kq.mediaRawSetPCM(raw, new ArrayBuffer(4096), 48000, 2, 16, 2)}`);

function finish() {
  console.log(`mediaRawDone returned ${kq.mediaRawDone(raw)}`);
  console.log(`mediaConfluenceDone returned ${kq.mediaConfluenceDone(composition)}`);
  console.log(`contextDone returned ${kq.contextDone()}`);
}
if (expected === 0) finish();
