'use strict';
// Each push of params.cases (by name) whose size does not match the
// instance's, then two that do. params.dir holds good.jpg and small.jpg.
const fs = require('node:fs');
const path = require('node:path');
const { kq, emit, params } = require('../prelude');
const { bound, ab, until } = require('./bound');

bound(async () => {
  const events = [];
  const raw = kq.mediaRawInit(JSON.stringify({ video: 'm.y4m', audio: 'm.wav', width: 64, height: 48,
    samplerate: 48000, channels: 2 }), (a, b) => events.push([a, b]));
  const good = fs.readFileSync(path.join(params.dir, 'good.jpg'));
  const small = fs.readFileSync(path.join(params.dir, 'small.jpg'));
  const rgba = Buffer.alloc(256 * 48, 255);
  const pushes = {
    'JPEG length short of its end': () => kq.mediaRawSetJpg(raw, ab(good), good.length - 7, 0),
    'JPEG of another size': () => kq.mediaRawSetJpg(raw, ab(small), small.length, 0),
    'RGBA stride below 4 x width': () => kq.mediaRawSetRGBA(raw, ab(rgba), 64, 48, 200, 0),
    'RGBA of another size': () => kq.mediaRawSetRGBA(raw, ab(rgba), 32, 48, 128, 0),
    'YUV of another size': () => kq.mediaRawSetYUV(raw, 32, 24, 0),
    'YUV of odd width': () => kq.mediaRawSetYUV(raw, 63, 48, 0),
    'PCM not whole frames': () => kq.mediaRawSetPCM(raw, new ArrayBuffer(12), 48000, 2, 32, 0),
    'PCM at another rate': () => kq.mediaRawSetPCM(raw, new ArrayBuffer(400), 44100, 2, 16, 0),
    'PCM with other channels': () => kq.mediaRawSetPCM(raw, new ArrayBuffer(400), 48000, 1, 16, 0),
  };
  const refused = params.cases.map((name) => pushes[name]());
  const accepted = [kq.mediaRawSetJpg(raw, ab(good), good.length, 0),
    kq.mediaRawSetPCM(raw, new ArrayBuffer(400), 48000, 2, 16, 0)];
  kq.mediaRawDone(raw);
  await until(() => events.filter((e) => e[0] === 5).length === 2);
  emit({ mismatch: { refused, accepted, events } });
});
