#!/usr/bin/env node
// The reference media library at work, through the addon:
//  1. composes a scene (a JPEG background and three YUV layers, one in each
//     scale mode) and writes out/composed.jpg;
//  2. captures 2 s from the tone device into out/tone.wav;
//  3. composes 60 frames of the scene in motion and pushes them into
//     out/raw.y4m;
// then tells what it did with the events it received.
// KQMEDIA_BUILD_DIR names another build folder than build/ (build-win/, the
// cross build of npm run build:win, on Windows).
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const { root, platformBuildDir, libraries } = require('../scripts/common');

const buildDir = platformBuildDir();
const kq = require(process.env.KQMEDIA_BUILD_DIR ? path.join(buildDir, 'Release', 'kqmedia.node') : root);
const libPath = libraries(buildDir).reference;
const outDir = path.join(root, 'out');

const EVENT_NAMES = { '-1': 'error', 1: 'opened', 2: 'video frame', 3: 'audio', 4: 'progress', 5: 'closed', 6: 'composed' };
const received = {};
// One event callback per instance: it counts and keeps what came.
function listener(name) {
  const list = (received[name] = []);
  return (first, second, text) => list.push({ first, second, text });
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function eventsUntil(name, done) {
  for (let i = 0; i < 400 && !done(received[name]); i++) await sleep(5);
}

// Full-range BT.601 (the JPEG space) and BT.709 of an RGB colour.
function yuv(r, g, b, space) {
  if (space === 'JPEG') {
    return [0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b, 128 + 0.5 * r - 0.418688 * g - 0.081312 * b];
  }
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
  return [16 + 219 * Y, 128 + (224 * (B - Y)) / 1.8556, 128 + (224 * (R - Y)) / 1.5748];
}

// 4:2:0 planes of a picture given as a colour function of the position.
function planes(width, height, space, colourAt) {
  const Y = Buffer.alloc(width * height);
  const U = Buffer.alloc((width / 2) * (height / 2));
  const V = Buffer.alloc((width / 2) * (height / 2));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [cy, cu, cv] = yuv(...colourAt(x, y), space);
      Y[y * width + x] = cy;
      if (x % 2 === 0 && y % 2 === 0) {
        U[(y / 2) * (width / 2) + x / 2] = cu;
        V[(y / 2) * (width / 2) + x / 2] = cv;
      }
    }
  }
  return { trackStyle: 0, yuvSpace: space, srcWidth: width, srcHeight: height, nYStride: width,
    nUStride: width / 2, nVStride: width / 2, pY: Y, pU: U, pV: V };
}

// A 4:3 test card: eight colour bars above a grey ramp.
const BARS = [[235, 235, 235], [235, 235, 16], [16, 235, 235], [16, 235, 16], [235, 16, 235], [235, 16, 16], [16, 16, 235], [96, 96, 96]];
const card = planes(320, 240, 'BT709', (x, y) => (y < 160 ? BARS[Math.floor(x / 40)] : [(x * 255) / 319, (x * 255) / 319, (x * 255) / 319]));

// Writes the JPEG of a data URL answer to a file.
function writeJpeg(answer, file) {
  const prefix = 'data:image/jpeg;base64,';
  if (!answer.startsWith(prefix)) throw new Error(`no picture: "${answer.slice(0, 30)}"`);
  const bytes = Buffer.from(answer.slice(prefix.length), 'base64');
  if (file) fs.writeFileSync(file, bytes);
  return bytes;
}

// The scene's layers; `t` from 0 to 1 moves them.
function sceneLayers(scale, t = 0) {
  const s = (v) => Math.round(v * scale);
  const dx = Math.round(Math.sin(t * 2 * Math.PI) * 30 * scale);
  return [
    { ...card, scaleMode: 'fit', x: s(40) + dx, y: s(40), dstWidth: s(420), dstHeight: s(236) },
    { ...card, scaleMode: 'stretch', x: s(40), y: s(300) - dx, dstWidth: s(420), dstHeight: s(200) },
    { ...card, scaleMode: 'fill', x: s(500) - dx, y: s(40), dstWidth: s(420), dstHeight: s(460) },
  ];
}

// 1. The background JPEG, made by the library from a gradient, then the scene.
function composeScene() {
  const maker = kq.mediaConfluenceInit('{"width":960,"height":540,"quality":90}', listener('background maker'));
  const gradient = planes(960, 540, 'JPEG', (x, y) => {
    const line = x % 60 === 0 || y % 60 === 0 ? 30 : 0;
    return [20 + (x * 60) / 960 + line, 30 + (y * 50) / 540 + line, 90 + (x * 100) / 960 + line];
  });
  kq.mediaConfluenceProc(maker, [{ ...gradient, scaleMode: 'stretch', x: 0, y: 0, dstWidth: 0, dstHeight: 0 }]);
  const backgroundFile = path.join(outDir, 'background.jpg');
  writeJpeg(kq.mediaConfluenceGetJpg(maker), backgroundFile);
  kq.mediaConfluenceDone(maker);

  const scene = kq.mediaConfluenceInit('{"width":960,"height":540,"quality":90}', listener('scene'));
  const background = { trackStyle: 1, imgName: 'file', imgValue: backgroundFile, scaleMode: 'stretch' };
  check('mediaConfluenceAddBackImg', kq.mediaConfluenceAddBackImg(scene, background));
  check('mediaConfluenceProc', kq.mediaConfluenceProc(scene, sceneLayers(1)));
  const jpeg = writeJpeg(kq.mediaConfluenceGetJpg(scene), path.join(outDir, 'composed.jpg'));
  kq.mediaConfluenceDone(scene);
  console.log(`composed a 960x540 scene: out/composed.jpg (${jpeg.length} bytes) over out/background.jpg`);
  return backgroundFile;
}

// 2. Two seconds of the tone device, pushed as PCM into a WAV file.
async function captureTone() {
  let devices = [];
  const cap = kq.mediaAudCapInit((list) => { devices = JSON.parse(list); });
  console.log(`capture devices: ${devices.map((d) => d.name).join(', ')}`);
  let format = [];
  check('mediaAudCapStart', kq.mediaAudCapStart(cap, 'tone', (...f) => { format = f; }));
  const [bits, rate, channels] = format;
  const raw = kq.mediaRawInit(JSON.stringify({ audio: 'tone.wav' }), listener('tone.wav'));
  const want = 2 * rate;
  const buffer = new ArrayBuffer(4 * rate);
  let frames = 0;
  let reads = 0;
  while (frames < want) {
    await sleep(50);
    kq.mediaAudCapRead(cap, buffer, (count) => {
      const n = Math.min(count, want - frames);
      if (n > 0) check('mediaRawSetPCM', kq.mediaRawSetPCM(raw, buffer.slice(0, 4 * n), rate, channels, bits, frames));
      frames += n;
      reads++;
    });
  }
  kq.mediaAudCapDone(cap);
  kq.mediaRawDone(raw);
  console.log(`captured ${frames} frames (${bits}-bit, ${rate} Hz, ${channels} channels) in ${reads} reads: out/tone.wav`);
}

// 3. Sixty frames of the scene in motion, composed and pushed as JPEG.
function pushFrames(backgroundFile) {
  const scene = kq.mediaConfluenceInit('{"width":480,"height":270,"quality":85}', listener('animation'));
  kq.mediaConfluenceAddBackImg(scene, { trackStyle: 1, imgName: 'file', imgValue: backgroundFile, scaleMode: 'stretch' });
  const raw = kq.mediaRawInit(JSON.stringify({ video: 'raw.y4m', fps: 30 }), listener('raw.y4m'));
  for (let i = 0; i < 60; i++) {
    check('mediaConfluenceProc', kq.mediaConfluenceProc(scene, sceneLayers(0.5, i / 60)));
    const jpeg = writeJpeg(kq.mediaConfluenceGetJpg(scene));
    const data = jpeg.buffer.slice(jpeg.byteOffset, jpeg.byteOffset + jpeg.length);
    check('mediaRawSetJpg', kq.mediaRawSetJpg(raw, data, jpeg.length, Math.round((i * 1e6) / 30)));
  }
  kq.mediaRawDone(raw);
  kq.mediaConfluenceDone(scene);
  console.log('pushed 60 composed 480x270 frames: out/raw.y4m');
}

function check(what, status) {
  if (status < 0) throw new Error(`${what} returned ${status}`);
}

// What came back: a count per kind of event, and the texts of the rare ones.
function report() {
  console.log('events received:');
  for (const [name, list] of Object.entries(received)) {
    const counts = {};
    for (const e of list) counts[e.first] = (counts[e.first] || 0) + 1;
    const summary = Object.entries(counts).map(([code, n]) => `${n} ${EVENT_NAMES[code] || code}`).join(', ');
    console.log(`  ${name}: ${summary || 'none'}`);
    for (const e of list.filter((x) => x.first === 1 || x.first === 5 || x.first === -1)) {
      console.log(`    ${EVENT_NAMES[e.first]} ${e.second} ${e.text}`);
    }
  }
}

async function main() {
  if (!fs.existsSync(libPath)) throw new Error(`${libPath} is missing: install libturbojpeg0-dev and libyuv-dev, then build`);
  fs.mkdirSync(outDir, { recursive: true });
  const status = kq.contextInit('', libPath, 0, 0, JSON.stringify({ outputDir: outDir, tone: { frequency: 440, amplitude: 0.3 } }));
  if (status < 0) throw new Error(`contextInit returned ${status}`);
  try {
    const backgroundFile = composeScene();
    await captureTone();
    pushFrames(backgroundFile);
    // Closing events come from the library's threads as each instance is released.
    await eventsUntil('tone.wav', (l) => l.some((e) => e.first === 5));
    await eventsUntil('raw.y4m', (l) => l.some((e) => e.first === 5));
    await eventsUntil('animation', (l) => l.length >= 60);
    report();
  } finally {
    kq.contextDone();
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exitCode = 1;
});
