#!/usr/bin/env node
// Compose benchmark: a 1920x1080 canvas from a JPEG background and four
// 640x360 YUV layers (one fitted, one filled, two stretched), encoded to
// JPEG, through the addon and the reference media library; against the same
// scene with sharp (resize of the same pictures, composite(), JPEG), in the
// same process, in interleaved rounds. Target: at least twice sharp's rate.
//
//   node bench/compose.js            prints the figure
//   require('./bench/compose.js')()  resolves to {value, unit, target, met, detail}
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const sharp = require('sharp');

const paths = require('./lib/paths');

const addonPath = process.env.KQMEDIA_BUILD_DIR ? paths.addon : paths.root;
const libPath = paths.reference;

const CANVAS = { width: 1920, height: 1080 };
const LAYER = { width: 640, height: 360 };
const QUALITY = 85;
// Where the four layers go, and how each is fitted into its rectangle.
const PLACES = [
  { x: 40, y: 40, w: 800, h: 600, mode: 'fit' },
  { x: 1080, y: 40, w: 800, h: 600, mode: 'fill' },
  { x: 40, y: 680, w: 800, h: 360, mode: 'stretch' },
  { x: 1240, y: 680, w: 640, h: 360, mode: 'stretch' },
];
const SHARP_FIT = { fit: 'contain', fill: 'cover', stretch: 'fill' };

// An RGB test picture: a gradient with a pattern, different for each variant.
function pictureRgb(width, height, variant) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const check = ((x >> 5) + (y >> 5) + variant) & 1 ? 40 : 0;
      rgb[i] = (x * 255) / width;
      rgb[i + 1] = ((y * 255) / height + variant * 60) % 256;
      rgb[i + 2] = 128 + check;
    }
  }
  return rgb;
}

// The same picture as BT.709 limited-range I420 planes.
function rgbToI420(rgb, width, height) {
  const Y = Buffer.alloc(width * height);
  const U = Buffer.alloc((width / 2) * (height / 2));
  const V = Buffer.alloc((width / 2) * (height / 2));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const [r, g, b] = [rgb[i] / 255, rgb[i + 1] / 255, rgb[i + 2] / 255];
      const l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      Y[y * width + x] = 16 + 219 * l;
      if (x % 2 === 0 && y % 2 === 0) {
        const c = (y / 2) * (width / 2) + x / 2;
        U[c] = 128 + (224 * (b - l)) / 1.8556;
        V[c] = 128 + (224 * (r - l)) / 1.5748;
      }
    }
  }
  return { Y, U, V };
}

async function prepare() {
  const background = await sharp(pictureRgb(CANVAS.width, CANVAS.height, 3), {
    raw: { width: CANVAS.width, height: CANVAS.height, channels: 3 },
  }).jpeg({ quality: QUALITY }).toBuffer();
  const layers = [0, 1, 2, 3].map((variant) => {
    const rgb = pictureRgb(LAYER.width, LAYER.height, variant);
    return { rgb, ...rgbToI420(rgb, LAYER.width, LAYER.height) };
  });
  return { background, layers };
}

// The library side; the composition is made once, each frame is one
// KQMediaCombineProc and one KQMediaCombineGetJpg.
function libraryScene(kq, scene, dir) {
  const bgFile = path.join(dir, 'background.jpg');
  fs.writeFileSync(bgFile, scene.background);
  const c = kq.mediaConfluenceInit(JSON.stringify({ ...CANVAS, quality: QUALITY }), () => {});
  if (!c) throw new Error('mediaConfluenceInit failed');
  const back = kq.mediaConfluenceAddBackImg(c, { trackStyle: 1, imgName: 'file', imgValue: bgFile, scaleMode: 'stretch' });
  if (back !== 0) throw new Error(`mediaConfluenceAddBackImg returned ${back}`);
  const layers = PLACES.map((p, i) => ({
    x: p.x, y: p.y, dstWidth: p.w, dstHeight: p.h, scaleMode: p.mode, trackStyle: 0,
    srcWidth: LAYER.width, srcHeight: LAYER.height, nYStride: LAYER.width, nUStride: LAYER.width / 2,
    nVStride: LAYER.width / 2, yuvSpace: 'BT709', pY: scene.layers[i].Y, pU: scene.layers[i].U, pV: scene.layers[i].V,
  }));
  let bytes = 0;
  return {
    async frame() {
      const status = kq.mediaConfluenceProc(c, layers);
      if (status !== 0) throw new Error(`mediaConfluenceProc returned ${status}`);
      bytes = kq.mediaConfluenceGetJpg(c).length;
    },
    done() {
      kq.mediaConfluenceDone(c);
      return { lastAnswerChars: bytes };
    },
  };
}

// The sharp side: the same pictures, the background given to sharp already
// decoded (its most favourable case), each layer resized per frame as a new
// video frame would be (bilinear, as the library scales), then composite()
// and JPEG. sharp may use every core; the library composes on one thread.
async function sharpScene(scene) {
  const raw = { width: CANVAS.width, height: CANVAS.height, channels: 3 };
  const background = await sharp(scene.background).raw().toBuffer();
  const layerRaw = { raw: { width: LAYER.width, height: LAYER.height, channels: 3 } };
  let bytes = 0;
  return {
    async frame() {
      const resized = await Promise.all(PLACES.map((p, i) => sharp(scene.layers[i].rgb, layerRaw)
        .resize(p.w, p.h, { fit: SHARP_FIT[p.mode], kernel: 'linear', background: { r: 0, g: 0, b: 0 } })
        .raw().toBuffer({ resolveWithObject: true })));
      const out = await sharp(background, { raw })
        .composite(resized.map(({ data, info }, i) => ({
          input: data, raw: { width: info.width, height: info.height, channels: info.channels },
          left: PLACES[i].x, top: PLACES[i].y,
        })))
        .jpeg({ quality: QUALITY })
        .toBuffer();
      bytes = out.length;
    },
    done() {
      return { lastJpegBytes: bytes };
    },
  };
}

// Runs frames for about `ms` milliseconds; returns [frames, seconds].
async function round(side, ms) {
  const start = process.hrtime.bigint();
  let frames = 0;
  let elapsed = 0;
  do {
    await side.frame();
    frames++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed * 1000 < ms);
  return [frames, elapsed];
}

async function bench({ rounds = 6, roundMs = 700 } = {}) {
  if (!fs.existsSync(libPath)) throw new Error(`${libPath} is missing: build the reference media library first`);
  const kq = require(addonPath);
  const sharpThreads = sharp.concurrency();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kq-bench-'));
  const bound = kq.contextInit('', libPath, 0, 0, JSON.stringify({ outputDir: dir }));
  if (bound < 0) throw new Error(`contextInit returned ${bound}`);
  try {
    // contextInit answers 0 without loading when a context already exists.
    let list = '';
    kq.mediaAudCapDone(kq.mediaAudCapInit((l) => { list = l; }));
    if (!/"name":"tone"/.test(list)) throw new Error('another media library is bound in this process');

    // On glibc sharp defaults to one thread; it gets every core here.
    sharp.concurrency(os.availableParallelism());
    const scene = await prepare();
    const ours = libraryScene(kq, scene, dir);
    const theirs = await sharpScene(scene);
    await ours.frame();
    await theirs.frame();
    const totals = { ours: [0, 0], sharp: [0, 0] };
    for (let i = 0; i < rounds; i++) {
      // Interleaved, and alternating which side goes first.
      const order = i % 2 ? [['sharp', theirs], ['ours', ours]] : [['ours', ours], ['sharp', theirs]];
      for (const [name, side] of order) {
        const [f, s] = await round(side, roundMs);
        totals[name][0] += f;
        totals[name][1] += s;
      }
    }
    const oursFps = totals.ours[0] / totals.ours[1];
    const sharpFps = totals.sharp[0] / totals.sharp[1];
    const ourInfo = ours.done();
    const sharpInfo = theirs.done();
    const target = 2 * sharpFps;
    return {
      value: Number(oursFps.toFixed(1)),
      unit: 'frames/s',
      target: Number(target.toFixed(1)),
      met: oursFps >= target,
      detail: {
        scene: `${CANVAS.width}x${CANVAS.height} canvas, JPEG background, four ${LAYER.width}x${LAYER.height} layers (fit, fill, stretch, stretch), JPEG quality ${QUALITY}`,
        sharpFps: Number(sharpFps.toFixed(1)),
        ratio: Number((oursFps / sharpFps).toFixed(2)),
        frames: { ours: totals.ours[0], sharp: totals.sharp[0] },
        rounds,
        sharpThreads: sharp.concurrency(),
        ours: 'one thread; background decoded once; layers converted from BT.709 and scaled per frame; answer is a data URL',
        sharp: 'background pre-decoded to raw; layers resized (bilinear) per frame in parallel; composite() then JPEG',
        ...ourInfo,
        ...sharpInfo,
      },
    };
  } finally {
    sharp.concurrency(sharpThreads);
    kq.contextDone();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = bench;

if (require.main === module) {
  bench().then((r) => {
    console.log(`compose: ${r.value} ${r.unit} (sharp ${r.detail.sharpFps}, x${r.detail.ratio}; target ${r.target}: ${r.met ? 'met' : 'NOT met'})`);
    console.log(JSON.stringify(r.detail, null, 2));
  }, (e) => {
    console.error(e);
    process.exit(1);
  });
}
