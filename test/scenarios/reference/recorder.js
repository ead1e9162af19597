'use strict';
// Seven blocks of 30 bytes and an empty one.
const { kq, emit } = require('../prelude');
const { bound, ab, until } = require('./bound');

bound(async () => {
  const events = [];
  const rec = kq.mediaRecoderInit(JSON.stringify({ file: 'rec/data.bin', notifyBytes: 100 }),
    (a, b, t) => events.push([a, b, JSON.parse(t)]));
  const statuses = [];
  for (let i = 0; i < 7; i++) statuses.push(kq.mediaRecoderWrite(rec, ab(Buffer.alloc(30, i + 1)), 30));
  statuses.push(kq.mediaRecoderWrite(rec, new ArrayBuffer(0), 0));
  kq.mediaRecoderDone(rec);
  await until(() => events.some((e) => e[0] === 5));
  emit({ rec: { statuses, events } });
});
