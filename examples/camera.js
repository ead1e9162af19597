#!/usr/bin/env node
// A desktop application's media path: a camera-like source delivers a
// 1920×1080 RGBA frame 30 times a second, recorded into a video file by a raw
// push, while the UI composes a 1920×1080 preview (four video layers over a
// background, as JPEG) 60 times a second. Two seconds on the JavaScript
// thread (pushRgba, compose() and jpeg()), then two seconds off it
// (pushRgbaAsync into frame buffers that the raw push lends, renderAsync).
// Each run prints the event loop's delay (perf_hooks.monitorEventLoopDelay)
// and the frames made against the frames asked for. Uses the reference media
// library, or the one named by KQMEDIA_LIB.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { open } = require('kqmedia/session');

// The reference library of this platform's build folder (build/, or
// KQMEDIA_BUILD_DIR; on Windows the cross build of npm run build:win).
const libPath = process.env.KQMEDIA_LIB || require('../scripts/common').libraries().reference;
const SECONDS = 2;
const [WIDTH, HEIGHT] = [1920, 1080];
const FRAME_BYTES = WIDTH * HEIGHT * 4;
const BAR_ROWS = 8;

// Four 640×360 I420 video frames, placed on the canvas.
function videoLayers() {
  const [w, h] = [640, 360];
  return [[40, 40, 'fit'], [1080, 40, 'fill'], [40, 680, 'stretch'], [1240, 680, 'stretch']].map(([x, y, scaleMode], i) => ({
    x, y, dstWidth: 640, dstHeight: 360, scaleMode, srcWidth: w, srcHeight: h, nYStride: w, nUStride: w / 2, nVStride: w / 2,
    pY: Buffer.alloc(w * h, 60 + 40 * i), pU: Buffer.alloc((w * h) / 4, 100), pV: Buffer.alloc((w * h) / 4, 150),
  }));
}

// What a camera driver does to its frame buffer: writes the next picture
// into it. Here a bright bar moves down a grey picture; the rest of the
// bytes are an earlier frame's, as in a reused capture buffer.
function capture(frame, n) {
  const row = (n * BAR_ROWS) % HEIGHT;
  frame.fill(0x80, ((row + HEIGHT - BAR_ROWS) % HEIGHT) * WIDTH * 4, (((row + HEIGHT - BAR_ROWS) % HEIGHT) + BAR_ROWS) * WIDTH * 4);
  frame.fill(0xf0, row * WIDTH * 4, (row + BAR_ROWS) * WIDTH * 4);
}

// The camera at 30 and the preview at 60 frames a second for SECONDS. Each
// path has at most two frames in flight; a frame asked for while two are
// is dropped.
async function run(name, { cameraFrame, previewFrame }) {
  const delay = monitorEventLoopDelay({ resolution: 1 });
  const counts = { camera: [0, 0], preview: [0, 0] };
  const inFlight = { camera: 0, preview: 0 };
  const tick = (path, make) => () => {
    counts[path][1]++;
    if (inFlight[path] > 1) return;
    inFlight[path]++;
    Promise.resolve(make(counts[path][1])).then(() => {
      counts[path][0]++;
      inFlight[path]--;
    });
  };
  delay.enable();
  await new Promise((resolve) => {
    const timers = [setInterval(tick('camera', cameraFrame), 1000 / 30), setInterval(tick('preview', previewFrame), 1000 / 60)];
    setTimeout(() => {
      for (const timer of timers) clearInterval(timer);
      resolve();
    }, SECONDS * 1000);
  });
  while (inFlight.camera + inFlight.preview > 0) await new Promise((resolve) => setImmediate(resolve));
  delay.disable();
  const ms = (ns) => (ns / 1e6).toFixed(1);
  console.log(`${name}: camera ${counts.camera.join('/')} and preview ${counts.preview.join('/')} frames made/asked; ` +
    `event-loop delay p50 ${ms(delay.percentile(50))} ms, p99 ${ms(delay.percentile(99))} ms, max ${ms(delay.max)} ms`);
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kq-camera-'));
  const context = open({ libPath, contextText: { outputDir: dir } });
  try {
    const recording = context.rawPush({ video: path.join(dir, 'camera.y4m'), width: WIDTH, height: HEIGHT, fps: 30 });
    const preview = context.composition({ width: WIDTH, height: HEIGHT });
    preview.background({ trackStyle: 1, imgName: 'color', imgValue: '#203040' });
    const layers = videoLayers();
    const start = process.hrtime.bigint();
    const pass = () => Number((process.hrtime.bigint() - start) / 1000n);

    const frame = Buffer.alloc(FRAME_BYTES, 0x80);
    await run('on the JavaScript thread', {
      cameraFrame: (n) => {
        capture(frame, n);
        recording.pushRgba(frame, { width: WIDTH, height: HEIGHT, pass: pass() });
      },
      previewFrame: () => (preview.compose(layers), preview.jpeg()),
    });
    // Each frame goes into a buffer the raw push lends (an earlier frame's
    // memory once there is one), which the push then takes over: no copy,
    // and the camera cannot overwrite a frame the library is still reading.
    await run('off the JavaScript thread', {
      cameraFrame: (n) => {
        const next = recording.frameBuffer(FRAME_BYTES);
        capture(next, n);
        return recording.pushRgbaAsync(next, { width: WIDTH, height: HEIGHT, pass: pass() });
      },
      previewFrame: () => preview.renderAsync(layers),
    });
    await Promise.all([recording.close(), preview.close()]);
    console.log(`recorded ${(fs.statSync(path.join(dir, 'camera.y4m')).size / 2 ** 20).toFixed(0)} MiB of Y4M video`);
  } finally {
    context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
