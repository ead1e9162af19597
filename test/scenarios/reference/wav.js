'use strict';
// The WAV device "ramp" read to its end, after calls in the wrong order and
// with unknown devices.
const { kq, emit } = require('../prelude');
const { bound, sleep } = require('./bound');

bound(async () => {
  let list;
  const cap = kq.mediaAudCapInit((l) => { list = JSON.parse(l); });
  const buffer = new ArrayBuffer(4 * 256);
  const statuses = {
    readFirst: kq.mediaAudCapRead(cap, buffer, () => {}),
    unknown: kq.mediaAudCapStart(cap, 'wav:other', () => {}),
    bare: kq.mediaAudCapStart(cap, 'ramp', () => {}),
  };
  let format;
  statuses.start = kq.mediaAudCapStart(cap, 'wav:ramp', (...f) => { format = f; });
  statuses.again = kq.mediaAudCapStart(cap, 'tone', () => {});
  const chunks = [];
  let total = 0;
  while (total < 1000) {
    kq.mediaAudCapRead(cap, buffer, (n) => {
      chunks.push(Buffer.from(new Uint8Array(buffer, 0, n * 4)));
      total += n;
    });
    await sleep(10);
  }
  await sleep(100);
  kq.mediaAudCapRead(cap, buffer, (n) => { statuses.afterEnd = n; });
  kq.mediaAudCapDone(cap);
  emit({ wav: { list, statuses, format, pcm: Buffer.concat(chunks).toString('base64') } });
});
