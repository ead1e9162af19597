'use strict';
// Run in a project that installed kqmedia and @kqmedia/reference, as the
// README's first example does: binds the reference library by its libPath
// and writes, into the folder argv[2], a composed frame (frame.jpg), three
// RGBA pictures pushed as Y4M video (frames.y4m) and a quarter of a second of
// the captured tone pushed as WAV audio (tone.wav). Prints the library's path
// and device names as one JSON line after "@@", or writes them to the file
// argv[3] (Node.js under Wine cannot write to a pipe). The files are checked
// by reference-output.js, not here.
const fs = require('node:fs');
const { createRequire } = require('node:module');
const path = require('node:path');

const appRequire = createRequire(path.join(process.cwd(), 'package.json'));
const { open } = appRequire('kqmedia/session');
const { libPath } = appRequire('@kqmedia/reference');

const out = path.resolve(process.argv[2]);
const TONE_FRAMES = 12000;
// A safety net for emulation only: the capture delivers in real time.
const TONE_DEADLINE_MS = 60000;

async function captureTone(context) {
  const capture = context.audioCapture();
  const devices = capture.devices.map((d) => d.name);
  const format = capture.start('tone');
  const chunks = [];
  let frames = 0;
  const buffer = Buffer.alloc(4 * 4800);
  const deadline = Date.now() + TONE_DEADLINE_MS;
  while (frames < TONE_FRAMES && Date.now() < deadline) {
    const { first } = capture.read(buffer);
    if (first > 0) {
      chunks.push(Buffer.from(buffer.subarray(0, 4 * first)));
      frames += first;
    } else {
      await new Promise((r) => setTimeout(r, 20));
    }
  }
  await capture.close();
  return { devices, format, pcm: Buffer.concat(chunks) };
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const context = open({ libPath, contextText: { outputDir: out } });
  try {
    const composition = context.composition({ width: 64, height: 32 });
    composition.background({ trackStyle: 1, imgName: 'color', imgValue: '#2050c0', dstWidth: 64, dstHeight: 32 });
    composition.compose([{ x: 24, y: 8, dstWidth: 16, dstHeight: 16, srcWidth: 16, srcHeight: 16, nYStride: 16,
      nUStride: 8, nVStride: 8, yuvSpace: 'JPEG', pY: Buffer.alloc(256, 255), pU: Buffer.alloc(64, 128),
      pV: Buffer.alloc(64, 128) }]);
    fs.writeFileSync(path.join(out, 'frame.jpg'), composition.jpeg());
    await composition.close();

    const video = context.rawPush({ video: 'frames.y4m', width: 16, height: 16 });
    const red = Buffer.alloc(16 * 16 * 4);
    for (let i = 0; i < red.length; i += 4) red.set([255, 0, 0, 255], i);
    for (let pass = 0; pass < 3; pass++) video.pushRgba(red, { width: 16, height: 16, stride: 64, pass });
    await video.close();

    const tone = await captureTone(context);
    const audio = context.rawPush({ audio: 'tone.wav' });
    audio.pushPcm(tone.pcm, { sampleRate: tone.format.samplerate, channels: tone.format.channels, bits: tone.format.bits });
    await audio.close();

    const found = JSON.stringify({ libPath, devices: tone.devices, platform: process.platform, arch: process.arch });
    if (process.argv[3]) fs.writeFileSync(process.argv[3], found);
    else console.log(`@@${found}`);
  } finally {
    await context.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
