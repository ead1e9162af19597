'use strict';
// At least 24000 frames of the tone device.
const { kq, emit } = require('../prelude');
const { bound, sleep } = require('./bound');

bound(async () => {
  let list;
  const cap = kq.mediaAudCapInit((l) => { list = JSON.parse(l); });
  let format;
  const started = kq.mediaAudCapStart(cap, 'tone', (...f) => { format = f; });
  const buffer = new ArrayBuffer(4 * 4096);
  const chunks = [];
  const reads = [];
  let total = 0;
  while (total < 24000) {
    kq.mediaAudCapRead(cap, buffer, (n, us) => {
      reads.push([n, us]);
      chunks.push(Buffer.from(new Uint8Array(buffer, 0, n * 4)));
      total += n;
    });
    await sleep(20);
  }
  kq.mediaAudCapDone(cap);
  emit({ tone: { list, started, format, reads, samples: Buffer.concat(chunks).toString('base64') } });
});
