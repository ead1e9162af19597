'use strict';
// Composition off the event loop: the object layer's renderAsync against
// compose() and jpeg() on the JavaScript thread, through the reference
// media library, at 1920×1080 with four 640×360 YUV layers over a colour
// background, each frame ending as the JPEG's bytes. Measured side by side
// in interleaved rounds:
// - the JavaScript thread's time per frame (its event loop's active time,
//   performance.eventLoopUtilization) and the frame rate, the asynchronous
//   path with two frames in flight;
// - the event loop's delay (perf_hooks.monitorEventLoopDelay, 99th
//   percentile) while a timer asks for a frame every 1/60 s.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { performance, monitorEventLoopDelay } = require('node:perf_hooks');
const g = require('../lib/group');
const paths = require('../lib/paths');
const { bindSession } = require('../../test/bind-session');

const FRAMES = g.scaled(40);
const PACED_MS = Math.max(100, Math.round(1500 * g.SCALE));
const FRAME_INTERVAL_MS = 1000 / 60;
const CANVAS = { width: 1920, height: 1080 };
const LAYER = { width: 640, height: 360 };
const PLACES = [
  { x: 40, y: 40, w: 800, h: 600, mode: 'fit' },
  { x: 1080, y: 40, w: 800, h: 600, mode: 'fill' },
  { x: 40, y: 680, w: 800, h: 360, mode: 'stretch' },
  { x: 1240, y: 680, w: 640, h: 360, mode: 'stretch' },
];

// The object layer over the addon of the build folder, as the other groups
// load the addon.
function loadSession() {
  return bindSession(require(paths.addon));
}

// A gradient with a pattern per layer, as I420 planes.
function layers() {
  const { width: w, height: h } = LAYER;
  return PLACES.map((p, i) => {
    const pY = Buffer.alloc(w * h);
    const pU = Buffer.alloc((w / 2) * (h / 2), 90 + 30 * i);
    const pV = Buffer.alloc((w / 2) * (h / 2), 160 - 20 * i);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) pY[y * w + x] = 16 + ((x + y + 40 * i) % 220);
    return {
      x: p.x, y: p.y, dstWidth: p.w, dstHeight: p.h, scaleMode: p.mode, srcWidth: w, srcHeight: h,
      nYStride: w, nUStride: w / 2, nVStride: w / 2, pY, pU, pV,
    };
  });
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

g.main(async () => {
  if (!fs.existsSync(paths.reference)) throw new Error(`${paths.reference} is missing: build the reference media library`);
  const { open } = loadSession();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kq-bench-async-'));
  const context = open({ libPath: paths.reference, contextText: { outputDir: dir } });
  // One composition per path, so that the synchronous one never has a thread.
  const sync = context.composition({ ...CANVAS, quality: 85 });
  const async = context.composition({ ...CANVAS, quality: 85 });
  const scene = layers();
  for (const c of [sync, async]) c.background({ trackStyle: 1, imgName: 'color', imgValue: '#336699' });

  const frame = {
    sync: () => (sync.compose(scene), sync.jpeg()),
    async: () => async.renderAsync(scene),
  };
  let jpegBytes = 0;

  // `frames` frames as fast as the path goes (two in flight for the
  // asynchronous one): the loop's active time per frame and the frame rate.
  const throughput = {
    async sync(frames) {
      for (let i = 0; i < frames; i++) {
        jpegBytes = frame.sync().length;
        await turn();
      }
    },
    async async(frames) {
      let issued = 0;
      const lane = async () => {
        while (issued < frames) {
          issued++;
          jpegBytes = (await frame.async()).length;
        }
      };
      await Promise.all([lane(), lane()]);
    },
  };
  const fps = { sync: [], async: [] };
  const mainMs = await g.interleave(`async: ${FRAMES} frames per path and round`,
    ['sync', 'async'].map((name) => ({
      name,
      async run(warmup) {
        const frames = warmup ? Math.max(2, FRAMES / 4) : FRAMES;
        await turn();
        const elu = performance.eventLoopUtilization();
        const start = g.nowNs();
        await throughput[name](frames);
        const seconds = g.elapsedNs(start) / 1e9;
        const active = performance.eventLoopUtilization(elu).active;
        if (!warmup) fps[name].push(frames / seconds);
        return active / frames;
      },
    })));

  // A frame every 1/60 s from a timer, as a UI would ask for them.
  const delayP99 = await g.interleave(`async: frames at 60 per second for ${PACED_MS} ms per path and round`,
    ['sync', 'async'].map((name) => ({
      name,
      async run(warmup) {
        const histogram = monitorEventLoopDelay({ resolution: 1 });
        let inFlight = 0;
        histogram.enable();
        await new Promise((resolve) => {
          const timer = setInterval(() => {
            if (name === 'sync') {
              frame.sync();
            } else if (inFlight < 2) {
              inFlight++;
              frame.async().then(() => { inFlight--; });
            }
          }, FRAME_INTERVAL_MS);
          setTimeout(() => { clearInterval(timer); resolve(); }, warmup ? PACED_MS / 4 : PACED_MS);
        });
        while (inFlight > 0) await turn();
        histogram.disable();
        return histogram.percentile(99) / 1e6;
      },
    })));

  sync.close();
  async.close();
  context.close();
  fs.rmSync(dir, { recursive: true, force: true });
  return {
    frames: FRAMES, pacedMs: PACED_MS, jpegBytes, mainMsPerFrame: mainMs,
    fps: { sync: g.summary(fps.sync), async: g.summary(fps.async) }, loopDelayP99Ms: delayP99,
  };
});
