'use strict';
// Unsigned 8-bit PCM, stereo, pushed once: the samples the library writes.
const { kq, emit } = require('../prelude');
const { bound, ab, until } = require('./bound');

bound(async () => {
  const events = [];
  const raw = kq.mediaRawInit(JSON.stringify({ audio: 'pcm8.wav' }), (a, b) => events.push([a, b]));
  const pcm = Buffer.from([0, 255, 127, 128, 1, 129, 64, 192]);
  const status = kq.mediaRawSetPCM(raw, ab(pcm), 8000, 2, 8, 0);
  kq.mediaRawDone(raw);
  await until(() => events.some((e) => e[0] === 5));
  emit({ pcm8: { status } });
});
