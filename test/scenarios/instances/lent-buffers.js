'use strict';
// Every setter with numbers as given and buffers that the library writes
// into.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaRawInit('c', () => {});
const r = kq.mediaRecoderInit('c', () => {});
const fresh = (n) => new Uint8Array(n).map((_, i) => 0xa0 + i).buffer;
const hex = (ab) => Buffer.from(ab).toString('hex');
const jpg = fresh(16);
const rgba = fresh(16);
const pcm = fresh(4098);
const rec = fresh(8);
emit([
  kq.mediaRawSetJpg(h, jpg, 12, 2 ** 40 + 3),
  kq.mediaRawSetRGBA(h, rgba, 1920, 1080, -1, -9),
  kq.mediaRawSetPCM(h, pcm, 48000, 2, -3, 2 ** 53),
  kq.mediaRawSetPCM(h, fresh(7), 0, 0, 0, 0),
  kq.mediaRawSetPCM(h, fresh(3), 0, 0, 0, 0),
  kq.mediaRecoderWrite(r, rec, 5),
  kq.mediaRecoderWrite(r, rec, 0),
]);
emit([hex(jpg), hex(rgba), hex(pcm.slice(0, 16)), hex(rec)]);
kq.contextDone();
