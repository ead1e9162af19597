'use strict';
// Every frame off the event loop, through the reference media library:
// - composition: the object layer's renderAsync against compose() and
//   jpeg() on the JavaScript thread, at 1920×1080 with four 640×360 YUV
//   layers over a colour background, each frame ending as the JPEG's bytes;
//   renderAsync also with planes that are views of one I420 frame per layer;
// - raw push: pushRgbaAsync and pushJpegAsync of 1920×1080 frames (the
//   RGBA ones in frame buffers that the raw push lends, the JPEG the
//   composition's picture) against pushRgba and pushJpeg, into a Y4M video
//   written to the null device;
// - a camera and a UI in one process: RGBA frames pushed at 30 per second
//   and the composition rendered at 60 per second, both asynchronous (the
//   synchronous paths beside them).
// Measured side by side in interleaved rounds: the JavaScript thread's time
// per frame (its event loop's active time, performance.eventLoopUtilization)
// and the frame rate, the asynchronous paths with two frames in flight; the
// event loop's delay (perf_hooks.monitorEventLoopDelay, 99th percentile)
// while timers ask for frames, and the frames made against those asked.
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

// A gradient with a pattern per layer, as I420 planes: three buffers, or
// (`views`) three views of one frame's buffer.
function layers(views = false) {
  const { width: w, height: h } = LAYER;
  return PLACES.map((p, i) => {
    const quarter = (w / 2) * (h / 2);
    const frame = views ? new Uint8Array(w * h + 2 * quarter) : null;
    const pY = views ? frame.subarray(0, w * h) : Buffer.alloc(w * h);
    const pU = (views ? frame.subarray(w * h, w * h + quarter) : Buffer.alloc(quarter)).fill(90 + 30 * i);
    const pV = (views ? frame.subarray(w * h + quarter) : Buffer.alloc(quarter)).fill(160 - 20 * i);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) pY[y * w + x] = 16 + ((x + y + 40 * i) % 220);
    return {
      x: p.x, y: p.y, dstWidth: p.w, dstHeight: p.h, scaleMode: p.mode, srcWidth: w, srcHeight: h,
      nYStride: w, nUStride: w / 2, nVStride: w / 2, pY, pU, pV,
    };
  });
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

// `frames` calls of `one` (async), two of them in flight at any time.
async function twoInFlight(frames, one) {
  let issued = 0;
  const lane = async () => {
    while (issued < frames) {
      issued++;
      await one();
    }
  };
  await Promise.all([lane(), lane()]);
}

// The loop's active time per frame of `frames` frames, and their rate.
async function timed(frames, body) {
  await turn();
  const elu = performance.eventLoopUtilization();
  const start = g.nowNs();
  await body(frames);
  const seconds = g.elapsedNs(start) / 1e9;
  return { ms: performance.eventLoopUtilization(elu).active / frames, fps: frames / seconds };
}

// A 1920×1080 RGBA gradient.
function rgbaPicture() {
  const { width, height } = CANVAS;
  const bytes = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = 4 * (y * width + x);
      bytes[i] = x & 0xff;
      bytes[i + 1] = y & 0xff;
      bytes[i + 2] = (x + y) & 0xff;
      bytes[i + 3] = 0xff;
    }
  }
  return bytes;
}

g.main(async () => {
  if (!fs.existsSync(paths.reference)) throw new Error(`${paths.reference} is missing: build the reference media library`);
  const { open } = loadSession();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kq-bench-async-'));
  const context = open({ libPath: paths.reference, contextText: { outputDir: dir } });
  // One composition per path, so that the synchronous one never has a thread.
  const sync = context.composition({ ...CANVAS, quality: 85 });
  const async = context.composition({ ...CANVAS, quality: 85 });
  const scene = layers();
  const viewScene = layers(true);
  for (const c of [sync, async]) c.background({ trackStyle: 1, imgName: 'color', imgValue: '#336699' });

  const frame = {
    sync: () => (sync.compose(scene), sync.jpeg()),
    async: () => async.renderAsync(scene),
    asyncViews: () => async.renderAsync(viewScene),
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
    async: (frames) => twoInFlight(frames, async () => { jpegBytes = (await frame.async()).length; }),
    asyncViews: (frames) => twoInFlight(frames, async () => { jpegBytes = (await frame.asyncViews()).length; }),
  };
  const fps = { sync: [], async: [], asyncViews: [] };
  const mainMs = await g.interleave(`async: ${FRAMES} frames per path and round`,
    ['sync', 'async', 'asyncViews'].map((name) => ({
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

  // Raw pushes of 1920×1080 frames: one raw push per path, as above.
  const video = { video: os.devNull, ...CANVAS };
  const rawSync = context.rawPush(video);
  const rawAsync = context.rawPush(video);
  const rgba = rgbaPicture();
  sync.compose(scene);
  const jpeg = sync.jpeg();
  const picture = { ...CANVAS, pass: 0 };
  // A lent frame buffer; one that is fresh gets the picture first (a
  // camera fills every frame; an earlier frame's bytes stand in for that).
  const lentFrame = (bytes) => {
    const f = rawAsync.frameBuffer(bytes.length);
    if (f[0] !== bytes[0] || f[1] !== bytes[1]) f.set(bytes);
    return f;
  };
  const pushes = {
    rgbaSync: (frames) => twoInFlight(frames, async () => { rawSync.pushRgba(rgba, picture); await turn(); }),
    rgbaAsync: (frames) => twoInFlight(frames, () => rawAsync.pushRgbaAsync(lentFrame(rgba), picture)),
    jpegSync: (frames) => twoInFlight(frames, async () => { rawSync.pushJpeg(jpeg); await turn(); }),
    jpegAsync: (frames) => twoInFlight(frames, () => rawAsync.pushJpegAsync(lentFrame(jpeg))),
  };
  const pushFps = Object.fromEntries(Object.keys(pushes).map((name) => [name, []]));
  const pushMainMs = await g.interleave(`async: ${FRAMES} pushes per path and round`,
    Object.keys(pushes).map((name) => ({
      name,
      async run(warmup) {
        const { ms, fps: rate } = await timed(warmup ? Math.max(2, FRAMES / 4) : FRAMES, pushes[name]);
        if (!warmup) pushFps[name].push(rate);
        return ms;
      },
    })));

  // A camera at 30 frames per second into a raw push, and a UI at 60 into
  // the composition, in one process. A frame is dropped when its path
  // already has two in flight.
  const camera = context.rawPush(video);
  const cameraPicture = { ...CANVAS, pass: 0 };
  const made = { sync: [], async: [] };
  const cameraUi = await g.interleave(`async: a camera at 30 and a UI at 60 frames per second for ${PACED_MS} ms`,
    ['sync', 'async'].map((name) => ({
      name,
      async run(warmup) {
        const counts = { cameraAsked: 0, cameraMade: 0, uiAsked: 0, uiMade: 0 };
        const inFlight = { camera: 0, ui: 0 };
        const histogram = monitorEventLoopDelay({ resolution: 1 });
        const start = g.nowNs();
        const cameraFrame = () => {
          counts.cameraAsked++;
          cameraPicture.pass = Math.round(g.elapsedNs(start) / 1000);
          if (name === 'sync') {
            camera.pushRgba(rgba, cameraPicture);
            counts.cameraMade++;
          } else if (inFlight.camera < 2) {
            inFlight.camera++;
            const f = camera.frameBuffer(rgba.length);
            if (f[0] !== rgba[0]) f.set(rgba);
            camera.pushRgbaAsync(f, cameraPicture).then(() => { inFlight.camera--; counts.cameraMade++; });
          }
        };
        const uiFrame = () => {
          counts.uiAsked++;
          if (name === 'sync') {
            frame.sync();
            counts.uiMade++;
          } else if (inFlight.ui < 2) {
            inFlight.ui++;
            frame.async().then(() => { inFlight.ui--; counts.uiMade++; });
          }
        };
        histogram.enable();
        await new Promise((resolve) => {
          const cameraTimer = setInterval(cameraFrame, 1000 / 30);
          const uiTimer = setInterval(uiFrame, FRAME_INTERVAL_MS);
          setTimeout(() => { clearInterval(cameraTimer); clearInterval(uiTimer); resolve(); }, warmup ? PACED_MS / 4 : PACED_MS);
        });
        while (inFlight.camera > 0 || inFlight.ui > 0) await turn();
        histogram.disable();
        if (!warmup) made[name].push(counts);
        return histogram.percentile(99) / 1e6;
      },
    })));

  for (const instance of [sync, async, rawSync, rawAsync, camera]) instance.close();
  context.close();
  fs.rmSync(dir, { recursive: true, force: true });
  const series = (object) => Object.fromEntries(Object.entries(object).map(([k, v]) => [k, g.summary(v)]));
  const totals = (rounds) => rounds.reduce((sum, c) => {
    for (const [k, v] of Object.entries(c)) sum[k] = (sum[k] || 0) + v;
    return sum;
  }, {});
  return {
    frames: FRAMES, pacedMs: PACED_MS, jpegBytes, mainMsPerFrame: mainMs, fps: series(fps), loopDelayP99Ms: delayP99,
    push: { rgbaBytes: rgba.length, jpegBytes: jpeg.length, mainMsPerFrame: pushMainMs, fps: series(pushFps) },
    cameraUi: { loopDelayP99Ms: cameraUi, frames: { sync: totals(made.sync), async: totals(made.async) } },
  };
});
