'use strict';
// 4800 frames of the ALSA null device, or { alsa: null } when the library
// has none.
const { kq, emit } = require('../prelude');
const { bound, sleep } = require('./bound');

bound(async () => {
  let list;
  const cap = kq.mediaAudCapInit((l) => { list = JSON.parse(l); });
  if (!list.some((d) => d.name === 'alsa:null')) {
    kq.mediaAudCapDone(cap);
    emit({ alsa: null });
    return;
  }
  let format;
  const start = kq.mediaAudCapStart(cap, 'alsa:null', (...f) => { format = f; });
  const buffer = new ArrayBuffer(4 * 4800);
  const chunks = [];
  let total = 0;
  while (total < 4800) {
    kq.mediaAudCapRead(cap, buffer, (n) => {
      chunks.push(Buffer.from(new Uint8Array(buffer, 0, n * 4)));
      total += n;
    });
    await sleep(10);
  }
  kq.mediaAudCapDone(cap);
  emit({ alsa: { start, format, pcm: Buffer.concat(chunks).toString('base64') } });
});
