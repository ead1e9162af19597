'use strict';
// Numbers that name no live capture, each passed to Start, Read and Done.
const { kq, emit } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const stale = kq.mediaAudCapInit(cb);
kq.mediaAudCapDone(stale);
const h = kq.mediaAudCapInit(cb);
const raw = kq.mediaRawInit('raw', () => {});
const rec = kq.mediaRecoderInit('rec', () => {});
const comp = kq.mediaConfluenceInit('{"w":640}', () => {});
take();
const probes = {
  stale, 'h + 0.5': h + 0.5, 'h - 0.5': h - 0.5, 'h + 1000': h + 1000, '-h': -h, NaN,
  Infinity, '2^64': 2 ** 64, raw, rec, comp,
};
emit(Object.keys(probes));
for (const x of Object.values(probes)) {
  emit([
    kq.mediaAudCapStart(x, 'probe', cb),
    kq.mediaAudCapRead(x, new ArrayBuffer(8), cb),
    kq.mediaAudCapDone(x),
    take(),
  ]);
}
emit([kq.mediaAudCapDone(h), kq.mediaRawDone(raw), kq.mediaRecoderDone(rec),
  kq.mediaConfluenceDone(comp)]);
kq.contextDone();
