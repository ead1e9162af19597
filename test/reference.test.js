'use strict';
// End-to-end tests of the reference media library (media/) through the
// addon: each scenario runs in a child Node process that binds the addon to
// the library; pictures are decoded and sounds analysed here.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { lib, runScenario, ranToEnd, tempDir } = require('./helpers');
const { encodeRgb, decodeJpeg } = require('./jpeg');

const refLib = lib.reference;

// Runs the scenario reference/<name> in a child bound to the reference
// library with the given context (null: the scenario binds by itself).
async function scenario(name, { context = {}, log = 0, env = {}, params = {} } = {}) {
  return ranToEnd(await runScenario(`reference/${name}`, { params: { ...params, ref: refLib, context, log }, env }));
}

function result(r, key) {
  const found = r.results.find((x) => x && key in x);
  assert.ok(found, `no result "${key}"`);
  return found[key];
}

// Colour arithmetic for the expectations.
function yuv709(r, g, b) {
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
  return [16 + 219 * Y, 128 + (224 * (B - Y)) / 1.8556, 128 + (224 * (R - Y)) / 1.5748].map(Math.round);
}
function yuv601(r, g, b) {
  const Y = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  return [16 + 219 * Y, 128 + (224 * (b / 255 - Y)) / 1.772, 128 + (224 * (r / 255 - Y)) / 1.402].map(Math.round);
}
function yuvJpeg(r, g, b) {
  return [
    0.299 * r + 0.587 * g + 0.114 * b,
    128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
    128 + 0.5 * r - 0.418688 * g - 0.081312 * b,
  ].map(Math.round);
}

async function solidJpeg(width, height, rgb, file) {
  const raw = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) raw.set(rgb, i * 3);
  const jpeg = await encodeRgb(raw, width, height);
  if (file) fs.writeFileSync(file, jpeg);
  return jpeg;
}

async function decodeDataUrl(url) {
  const prefix = 'data:image/jpeg;base64,';
  assert.ok(url.startsWith(prefix), `not a JPEG data URL: ${url.slice(0, 40)}`);
  const info = await decodeJpeg(Buffer.from(url.slice(prefix.length), 'base64'));
  const { data } = info;
  return {
    width: info.width,
    height: info.height,
    at: (x, y) => Array.from(data.subarray((y * info.width + x) * info.channels, (y * info.width + x) * info.channels + 3)),
  };
}

// JPEG at quality 95 and 4:2:0 chroma keep flat areas within a few levels;
// a wrong colour matrix or range moves them by more than this.
function assertColour(img, [x, y], expected, label, tolerance = 16) {
  const got = img.at(x, y);
  const off = got.some((c, i) => Math.abs(c - expected[i]) > tolerance);
  assert.ok(!off, `${label} at (${x},${y}): got ${got}, expected ${expected}`);
}

describe('reference media library', () => {
  test('is built', () => {
    assert.ok(fs.existsSync(refLib), `${refLib} is missing: install libturbojpeg0-dev and libyuv-dev, then build`);
  });

  test('composes a JPEG background and YUV layers in each scale mode, clipped and in order', async () => {
    const dir = tempDir();
    // Background: a 64x48 JPEG, orange left half, blue right half, stretched over the canvas.
    const bgRaw = Buffer.alloc(64 * 48 * 3);
    for (let y = 0; y < 48; y++) for (let x = 0; x < 64; x++) bgRaw.set(x < 32 ? [200, 120, 40] : [40, 120, 200], (y * 64 + x) * 3);
    const bgFile = path.join(dir, 'bg.jpg');
    fs.writeFileSync(bgFile, await encodeRgb(bgRaw, 64, 48));
    const [red, green, blue] = [[230, 30, 30], [30, 210, 50], [40, 50, 230]];
    const [gold, magenta, cyan, brown] = [[255, 200, 20], [200, 40, 200], [20, 200, 200], [120, 60, 20]];

    const r = await scenario('compose', { params: { background: bgFile,
      bands: [red, green, blue].map((c) => yuv709(...c)), quads: [gold, magenta, cyan, brown].map((c) => yuv601(...c)) } });
    assert.equal(result(r, 'before'), '', 'nothing composed yet');
    assert.equal(result(r, 'back'), 0);
    assert.deepEqual(result(r, 'proc'), [0, 0]);
    const events = result(r, 'events');
    assert.deepEqual(events.map(([a, b]) => [a, b]), [[6, 0], [6, 1]], 'one composed event per frame, numbered');
    assert.deepEqual(JSON.parse(events[1][2]), { frame: 1, layers: 6, width: 320, height: 240 });

    const img = await decodeDataUrl(result(r, 'jpg'));
    assert.deepEqual([img.width, img.height], [320, 240]);
    const [black, orange, sky] = [[0, 0, 0], [200, 120, 40], [40, 120, 200]];
    const points = [
      // background, stretched from 64x48
      [[40, 215], orange, 'background left'], [[200, 60], sky, 'background right'], [[305, 60], sky, 'background right edge'],
      // 120x80 quadrants from (-40,-40): the lower two show, split at x = 20
      [[8, 20], cyan, 'clipped top-left, lower left quadrant'], [[60, 30], brown, 'clipped top-left, lower right quadrant'],
      [[100, 20], orange, 'beside the clipped top-left layer'],
      // fit: 90x30 picture centred in 90x90, black bars above and below
      [[55, 110], black, 'fit top bar'], [[55, 180], black, 'fit bottom bar'],
      [[20, 145], red, 'fit left band'], [[55, 145], green, 'fit middle band'], [[90, 145], blue, 'fit right band'],
      // fill: the centre 40x40 of the source, all green
      [[116, 106], green, 'fill corner'], [[194, 184], green, 'fill far corner'], [[155, 145], green, 'fill centre'],
      // stretch: three 30-column bands over the full 90x90
      [[220, 105], red, 'stretch left'], [[235, 185], red, 'stretch left bottom'], [[290, 145], blue, 'stretch right'],
      // the colour layer, drawn last, covers part of the stretched layer
      [[260, 145], [255, 255, 0], 'colour layer on top'],
      // 80x80 quadrants from (280,200): only the top-left quadrant shows
      [[290, 210], gold, 'clipped corner'], [[316, 236], gold, 'clipped corner edge'], [[270, 220], sky, 'beside the clipped corner'],
    ];
    for (const [at, colour, label] of points) assertColour(img, at, colour, label);
  });

  test('reads each image source kind, and a failed layer keeps the last canvas', async () => {
    const dir = tempDir();
    const file = path.join(dir, 'green.jpg');
    const jpeg = await solidJpeg(40, 20, [30, 160, 90], file);
    const cases = [
      { name: 'file', value: file, status: 0, colour: [30, 160, 90] },
      { name: 'dataurl', value: 'data:image/jpeg;base64,' + jpeg.toString('base64'), status: 0, colour: [30, 160, 90] },
      { name: 'color', value: '#c8a030', status: 0, colour: [200, 160, 48] },
      { name: 'file', value: path.join(dir, 'missing.jpg'), status: -3 },
      { name: 'file', value: __filename, status: -5 },
      { name: 'dataurl', value: '%%%', status: -5 },
      { name: 'color', value: 'blue', status: -1 },
      { name: 'url', value: file, status: -1 },
    ];
    const r = await scenario('image-sources', { params: { cases: cases.map(({ name, value }) => ({ name, value })) } });
    const out = result(r, 'out');
    let last = null;
    for (const [i, k] of cases.entries()) {
      const label = `${k.name} ${k.value.slice(0, 30)}`;
      assert.equal(out[i].status, k.status, label);
      if (k.status === 0) {
        const img = await decodeDataUrl(out[i].jpg);
        assertColour(img, [32, 32], k.colour, label);
        assertColour(img, [4, 4], [0, 0, 0], `${label} background`);
        last = out[i].jpg;
      } else {
        assert.equal(out[i].jpg, last, `${label}: the last composed canvas stays`);
      }
    }
  });

  test('captures the tone at its frequency and level, continuously, with stream times', async () => {
    const cases = [{ frequency: 440, amplitude: 0.5 }, { frequency: 1000, amplitude: 0.25 }];
    for (const tone of cases) {
      const r = await scenario('tone', { context: { tone } });
      const got = result(r, 'tone');
      assert.deepEqual(got.list[0], { name: 'tone', kind: 'tone', samplerate: 48000, channels: 2, bits: 16, ...tone });
      assert.equal(got.started, 0);
      assert.deepEqual(got.format, [16, 48000, 2]);

      // Each read starts where the last ended: its time is its first frame's index.
      let before = 0;
      for (const [n, us] of got.reads) {
        assert.ok(n >= 0 && n <= 4096, `read of ${n} frames`);
        assert.equal(us, Math.floor((before * 1e6) / 48000));
        before += n;
      }
      const pcm = Buffer.from(got.samples, 'base64');
      const frames = pcm.length / 4;
      const left = [], right = [];
      for (let i = 0; i < frames; i++) { left.push(pcm.readInt16LE(4 * i)); right.push(pcm.readInt16LE(4 * i + 2)); }
      assert.deepEqual(right, left, 'both channels carry the tone');
      // Rising zero crossings, interpolated; every period must be whole.
      const crossings = [];
      for (let i = 1; i < frames; i++) {
        if (left[i - 1] < 0 && left[i] >= 0) crossings.push(i - 1 + -left[i - 1] / (left[i] - left[i - 1]));
      }
      const period = 48000 / tone.frequency;
      for (let i = 1; i < crossings.length; i++) {
        const p = crossings[i] - crossings[i - 1];
        assert.ok(Math.abs(p - period) < period * 0.01, `period ${p} at ${crossings[i]}, expected ${period}: a gap or a repeat`);
      }
      const measured = (48000 * (crossings.length - 1)) / (crossings[crossings.length - 1] - crossings[0]);
      assert.ok(Math.abs(measured - tone.frequency) < tone.frequency * 0.002, `frequency ${measured}`);
      const rms = Math.sqrt(left.reduce((s, v) => s + v * v, 0) / frames);
      const level = (rms * Math.SQRT2) / 32767;
      assert.ok(Math.abs(level - tone.amplitude) < 0.01, `level ${level}`);
    }
  });

  test('a WAV device delivers its file as 16-bit stereo, then runs dry; unknown devices and wrong order are refused', async () => {
    const dir = tempDir();
    const wav = path.join(dir, 'ramp.wav');
    const samples = Array.from({ length: 1000 }, (_, i) => ((i * 97) % 2000) - 1000);
    const header = Buffer.alloc(44);
    header.write('RIFF', 0); header.writeUInt32LE(36 + 2000, 4); header.write('WAVEfmt ', 8);
    header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(1, 22);
    header.writeUInt32LE(8000, 24); header.writeUInt32LE(16000, 28); header.writeUInt16LE(2, 32);
    header.writeUInt16LE(16, 34); header.write('data', 36); header.writeUInt32LE(2000, 40);
    const body = Buffer.alloc(2000);
    samples.forEach((s, i) => body.writeInt16LE(s, 2 * i));
    fs.writeFileSync(wav, Buffer.concat([header, body]));

    const r = await scenario('wav', { context: { wavDevices: [{ name: 'ramp', path: wav, loop: false }] } });
    const got = result(r, 'wav');
    assert.deepEqual(got.list.map((d) => d.name).slice(0, 2), ['tone', 'wav:ramp']);
    assert.deepEqual(got.statuses, { readFirst: -6, unknown: -7, bare: -7, start: 0, again: -6, afterEnd: 0 });
    assert.deepEqual(got.format, [16, 8000, 2]);
    const pcm = Buffer.from(got.pcm, 'base64');
    assert.equal(pcm.length, 4000, 'exactly the file, not looped');
    for (let i = 0; i < 1000; i++) {
      assert.deepEqual([pcm.readInt16LE(4 * i), pcm.readInt16LE(4 * i + 2)], [samples[i], samples[i]], `frame ${i}`);
    }
  });

  test('the system\'s capture devices: listed under their prefix, opened at 48000 Hz, hidden by the context', async (t) => {
    // ALSA's null device works on any Linux machine and delivers silence;
    // waveIn's devices are whatever the system has, if any.
    const windows = process.platform === 'win32';
    const prefix = windows ? 'wavein' : 'alsa';
    const r = await scenario('system-devices', { params: { prefix, device: windows ? null : 'alsa:null' } });
    const got = result(r, 'system');
    if (!windows && !got.devices.length) return t.skip('built without ALSA');
    // test:win gives Wine a capture device (ALSA's null device behind it).
    if (process.env.KQMEDIA_UNDER_WINE === '1') assert.ok(got.devices.length, 'Wine offers no waveIn device');
    for (const d of got.devices) {
      assert.equal(d.kind, prefix);
      assert.ok(d.name.startsWith(`${prefix}:`) && d.name.length > prefix.length + 1, d.name);
    }
    assert.equal(new Set(got.devices.map((d) => d.name)).size, got.devices.length, 'names are unique');
    assert.equal(got.unknown, -7, 'a device that the list does not offer');
    assert.deepEqual(got.switchedOff, [], 'the context\'s switch hides them');
    if (!got.captured) {
      t.diagnostic('the system offers no capture device');
      return;
    }
    const { start, format, listed } = got.captured;
    assert.ok(listed);
    const pcm = Buffer.from(got.captured.pcm, 'base64');
    if (windows && start === -8) {
      t.diagnostic(`${got.devices[0].name} is listed but does not open`);
      return;
    }
    assert.equal(start, 0);
    assert.deepEqual(format, [16, 48000, 2]);
    assert.ok(pcm.length >= 4800 * 4, `${pcm.length / 4} frames`);
    if (!windows) assert.ok(pcm.every((b) => b === 0), 'silence');
  });

  test('raw push writes Y4M frames from RGBA, JPEG and YUV, and a WAV whose header is right on release', async () => {
    const dir = tempDir();
    const jpegFile = path.join(dir, 'red.jpg');
    await solidJpeg(64, 48, [200, 50, 50], jpegFile);
    // The frame source: two 64x48 I420 frames.
    const frameSize = 64 * 48 * 1.5;
    const source = Buffer.alloc(2 * frameSize);
    for (const [i, [y, u, v]] of [[50, 100, 150], [180, 90, 200]].entries()) {
      source.fill(y, i * frameSize, i * frameSize + 3072);
      source.fill(u, i * frameSize + 3072, i * frameSize + 3840);
      source.fill(v, i * frameSize + 3840, (i + 1) * frameSize);
    }
    const sourceFile = path.join(dir, 'frames.yuv');
    fs.writeFileSync(sourceFile, source);

    const r = await scenario('raw-push', { params: { jpegFile }, context: { outputDir: dir }, env: { KQMEDIA_FRAME_SOURCE: sourceFile } });
    const got = result(r, 'raw');
    assert.deepEqual(got.statuses, [0, 0, 0, 0, 0, 0]);
    const y4mFile = path.join(dir, 'v', 'raw.y4m');
    const wavFile = path.join(dir, 'raw.wav');
    const byCode = (code) => got.events.filter((e) => e[0] === code);
    assert.deepEqual(byCode(1).map((e) => e[2].file).sort(), [wavFile, y4mFile].sort());
    assert.deepEqual(byCode(2).map((e) => [e[1], e[2].pts, e[2].source]),
      [[0, 1000, 'rgba'], [1, 2000, 'jpeg'], [2, 3000, 'yuv'], [3, 4000, 'yuv']]);
    assert.deepEqual(byCode(3).map((e) => e[1]), [500, 1000]);
    assert.deepEqual(byCode(5).map((e) => [e[2].kind, e[1]]).sort(), [['audio', 1000], ['video', 4]]);

    const y4m = fs.readFileSync(y4mFile);
    const headerEnd = y4m.indexOf(0x0a) + 1;
    assert.equal(y4m.subarray(0, headerEnd).toString(), 'YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n');
    assert.equal(y4m.length - headerEnd, 4 * (6 + frameSize), 'four frames');
    const frame = (i) => {
      const at = headerEnd + i * (6 + frameSize);
      assert.equal(y4m.subarray(at, at + 6).toString(), 'FRAME\n');
      return y4m.subarray(at + 6, at + 6 + frameSize);
    };
    const centre = (f) => [f[24 * 64 + 32], f[3072 + 12 * 32 + 16], f[3840 + 12 * 32 + 16]];
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3);
    assert.ok(near(centre(frame(0)), yuvJpeg(10, 200, 100)), `RGBA frame ${centre(frame(0))}`);
    assert.ok(near(centre(frame(1)), yuvJpeg(200, 50, 50)), `JPEG frame ${centre(frame(1))}`);
    assert.ok(frame(2).equals(source.subarray(0, frameSize)), 'first YUV frame as pushed');
    assert.ok(frame(3).equals(source.subarray(frameSize)), 'second YUV frame as pushed');

    const wav = fs.readFileSync(wavFile);
    assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
    assert.equal(wav.readUInt32LE(4), wav.length - 8);
    assert.equal(wav.toString('latin1', 8, 16), 'WAVEfmt ');
    // fmt: chunk size, PCM, channels, rate, byte rate, block size, bits
    assert.deepEqual([wav.readUInt32LE(16), wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24),
      wav.readUInt32LE(28), wav.readUInt16LE(32), wav.readUInt16LE(34)], [16, 1, 2, 48000, 192000, 4, 16]);
    assert.equal(wav.toString('latin1', 36, 40), 'data');
    assert.equal(wav.readUInt32LE(40), 4000);
    assert.equal(wav.length, 44 + 4000);
    for (const i of [0, 1, 499, 500, 999]) assert.deepEqual([wav.readInt16LE(44 + 4 * i), wav.readInt16LE(46 + 4 * i)], [i, -i || 0]);
  });

  test('8-bit PCM is unsigned around 128: each sample becomes its 16-bit value', async () => {
    const dir = tempDir();
    const r = await scenario('pcm8', { context: { outputDir: dir } });
    assert.deepEqual(result(r, 'pcm8'), { status: 0 });
    const wav = fs.readFileSync(path.join(dir, 'pcm8.wav'));
    const samples = [];
    for (let at = 44; at < wav.length; at += 2) samples.push(wav.readInt16LE(at));
    assert.deepEqual(samples, [-32768, 32512, -256, 0, -32512, 256, -16384, 16384]);
  });

  test('a push whose size does not match is refused with an event, and nothing of it is written', async () => {
    const dir = tempDir();
    await solidJpeg(64, 48, [90, 90, 90], path.join(dir, 'good.jpg'));
    await solidJpeg(32, 32, [90, 90, 90], path.join(dir, 'small.jpg'));
    const sourceFile = path.join(dir, 'frames.yuv');
    fs.writeFileSync(sourceFile, Buffer.alloc(2 * 64 * 48 * 1.5, 128));
    const cases = ['JPEG length short of its end', 'JPEG of another size', 'RGBA stride below 4 x width',
      'RGBA of another size', 'YUV of another size', 'YUV of odd width', 'PCM not whole frames', 'PCM at another rate',
      'PCM with other channels'];
    const r = await scenario('size-mismatch', { params: { cases, dir }, context: { outputDir: dir }, env: { KQMEDIA_FRAME_SOURCE: sourceFile } });
    const got = result(r, 'mismatch');
    cases.forEach((label, i) => assert.equal(got.refused[i], -4, label));
    assert.deepEqual(got.accepted, [0, 0]);
    assert.deepEqual(got.events.filter((e) => e[0] === -1), cases.map(() => [-1, -4]), 'one error event per refusal');
    const y4m = fs.readFileSync(path.join(dir, 'm.y4m'));
    assert.equal(y4m.length - (y4m.indexOf(0x0a) + 1), 6 + 64 * 48 * 1.5, 'only the accepted frame');
    const wav = fs.readFileSync(path.join(dir, 'm.wav'));
    assert.deepEqual([wav.readUInt32LE(40), wav.length], [400, 444], 'only the accepted samples');
  });

  test('the recorder writes every block and reports opening, each step passed and closing', async () => {
    const dir = tempDir();
    const r = await scenario('recorder', { context: { outputDir: dir } });
    const got = result(r, 'rec');
    const file = path.join(dir, 'rec', 'data.bin');
    assert.deepEqual(got.statuses, [0, 0, 0, 0, 0, 0, 0, 0]);
    assert.deepEqual(got.events, [
      [1, 0, { file }],
      [4, 120, { bytes: 120 }],
      [4, 210, { bytes: 210 }],
      [5, 210, { file, bytes: 210 }],
    ]);
    const expected = Buffer.concat(Array.from({ length: 7 }, (_, i) => Buffer.alloc(30, i + 1)));
    assert.ok(fs.readFileSync(file).equals(expected));
  });

  test('malformed configurations and layers give negative statuses without a crash', async () => {
    const dir = tempDir();
    // A folder that cannot be made on any system: its parent is a file.
    const blocked = path.join(dir, 'plain');
    fs.writeFileSync(blocked, '');
    const contexts = ['{', '[1, 2]', '{"outputDir": 5}', '{"colour": 1}', '{"tone": {"frequency": 30000}}',
      '{"wavDevices": [{"name": "a"}]}'];
    const inits = [
      ['mediaConfluenceInit', '{', -2], ['mediaConfluenceInit', '{"width": "wide"}', -2],
      ['mediaConfluenceInit', '{"width": 1}', -2], ['mediaConfluenceInit', '{"quality": 0}', -2],
      ['mediaConfluenceInit', '{"size": 3}', -2], ['mediaConfluenceInit', '{"background": "red"}', -2],
      ['mediaRawInit', 'video', -2], ['mediaRawInit', '{}', -2], ['mediaRawInit', '{"video": 3}', -2],
      ['mediaRawInit', '{"video": "a.y4m", "width": 64}', -2], ['mediaRawInit', JSON.stringify({ video: path.join(blocked, 'a.y4m') }), -3],
      ['mediaRecoderInit', '{}', -2], ['mediaRecoderInit', '{"file": "r", "notifyBytes": 0}', -2],
      ['mediaRecoderInit', JSON.stringify({ file: path.join(blocked, 'r') }), -3],
    ];
    const r = await scenario('malformed', { params: { contexts, inits, outputDir: dir }, context: null });
    const got = result(r, 'bad');
    assert.deepEqual(got.contexts, contexts.map(() => -2));
    assert.deepEqual(got.handles, inits.map(() => 0), 'no instance from a refused configuration');
    // The library's status reaches the addon's log line of each refusal.
    const logged = r.logs.filter((l) => / init err-?\d+$/.test(l)).map((l) => Number(l.match(/err(-?\d+)$/)[1]));
    assert.deepEqual(logged, inits.map(([, , status]) => status));
    assert.deepEqual(got.layers, [-1, -1, -1, -1, -1, -1]);
    assert.equal(got.good, 0, 'the composition still works');
  });
});
