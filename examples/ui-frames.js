#!/usr/bin/env node
// A desktop UI's frame loop: a timer asks for a 1920×1080 frame (four video
// layers over a background, as JPEG) 60 times a second, for two seconds with
// compose() and jpeg() on the JavaScript thread, then for two seconds
// with renderAsync(), which composes on the composition's own thread. Each
// run prints the event loop's delay (perf_hooks.monitorEventLoopDelay): the
// time a UI's own timers and input would have waited. Uses the reference
// media library, or the one named by KQMEDIA_LIB.
'use strict';
const os = require('node:os');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { open } = require('kqmedia/session');

// The reference library of this platform's build folder (build/, or
// KQMEDIA_BUILD_DIR; on Windows the cross build of npm run build:win).
const libPath = process.env.KQMEDIA_LIB || require('../scripts/common').libraries().reference;
const SECONDS = 2;

// Four 640×360 I420 video frames, placed on the canvas.
function videoLayers() {
  const [w, h] = [640, 360];
  return [[40, 40, 'fit'], [1080, 40, 'fill'], [40, 680, 'stretch'], [1240, 680, 'stretch']].map(([x, y, scaleMode], i) => ({
    x, y, dstWidth: 640, dstHeight: 360, scaleMode, srcWidth: w, srcHeight: h, nYStride: w, nUStride: w / 2, nVStride: w / 2,
    pY: Buffer.alloc(w * h, 60 + 40 * i), pU: Buffer.alloc((w * h) / 4, 100), pV: Buffer.alloc((w * h) / 4, 150),
  }));
}

// Runs the frame loop for SECONDS; `frame()` gives one JPEG (or its promise).
async function frameLoop(name, frame) {
  const delay = monitorEventLoopDelay({ resolution: 1 });
  let frames = 0;
  let inFlight = 0;
  delay.enable();
  await new Promise((resolve) => {
    const timer = setInterval(() => {
      if (inFlight > 1) return; // at most two frames in flight
      inFlight++;
      Promise.resolve(frame()).then(() => { frames++; inFlight--; });
    }, 1000 / 60);
    setTimeout(() => { clearInterval(timer); resolve(); }, SECONDS * 1000);
  });
  delay.disable();
  const ms = (ns) => (ns / 1e6).toFixed(1);
  console.log(`${name}: ${frames} frames in ${SECONDS} s; event-loop delay p50 ${ms(delay.percentile(50))} ms, ` +
    `p99 ${ms(delay.percentile(99))} ms, max ${ms(delay.max)} ms`);
}

async function main() {
  const context = open({ libPath, contextText: { outputDir: os.tmpdir() } });
  try {
    const composition = context.composition({ width: 1920, height: 1080 });
    composition.background({ trackStyle: 1, imgName: 'color', imgValue: '#203040' });
    const layers = videoLayers();
    await frameLoop('compose() + jpeg() ', () => (composition.compose(layers), composition.jpeg()));
    // The layers' buffers are copied when renderAsync is called: a video
    // decoder may refill them at once.
    await frameLoop('renderAsync()      ', () => composition.renderAsync(layers));
    await composition.close();
  } finally {
    context.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
