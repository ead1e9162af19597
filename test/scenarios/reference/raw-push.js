'use strict';
// Frames from RGBA, JPEG (params.jpegFile) and YUV, and PCM in two pushes.
const fs = require('node:fs');
const { kq, emit, params } = require('../prelude');
const { bound, ab, until } = require('./bound');

bound(async () => {
  const events = [];
  const raw = kq.mediaRawInit(JSON.stringify({ video: 'v/raw.y4m', audio: 'raw.wav', fps: 25 }),
    (a, b, t) => events.push([a, b, JSON.parse(t)]));
  const stride = 64 * 4 + 16;
  const rgba = Buffer.alloc(stride * 48);
  for (let y = 0; y < 48; y++) for (let x = 0; x < 64; x++) rgba.set([10, 200, 100, 255], y * stride + x * 4);
  const jpeg = fs.readFileSync(params.jpegFile);
  const statuses = [
    kq.mediaRawSetRGBA(raw, ab(rgba), 64, 48, stride, 1000),
    kq.mediaRawSetJpg(raw, ab(jpeg), jpeg.length, 2000),
    kq.mediaRawSetYUV(raw, 64, 48, 3000),
    kq.mediaRawSetYUV(raw, 64, 48, 4000),
  ];
  const pcm = Buffer.alloc(4 * 1000);
  for (let i = 0; i < 1000; i++) {
    pcm.writeInt16LE(i, 4 * i);
    pcm.writeInt16LE(-i, 4 * i + 2);
  }
  statuses.push(kq.mediaRawSetPCM(raw, ab(pcm.subarray(0, 2000)), 48000, 2, 16, 0));
  statuses.push(kq.mediaRawSetPCM(raw, ab(pcm.subarray(2000)), 48000, 2, 16, 500));
  kq.mediaRawDone(raw);
  await until(() => events.filter((e) => e[0] === 5).length === 2);
  emit({ raw: { statuses, events } });
});
