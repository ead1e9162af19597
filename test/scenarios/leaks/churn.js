'use strict';
// The leak check's program (scripts/leak-check.js): params.rounds context
// rounds, then params.pairs Init/Done pairs of each kind, layer submissions
// with texts in block form, compositions with a thread of their own, and one
// instance of each left for contextDone.
const { kq, lib, params } = require('../prelude');

const noop = () => {};
for (let round = 0; round < params.rounds; round++) {
  kq.contextInit('', lib.main, 0, 0, 'round');
  kq.contextDone();
}
kq.contextInit('', lib.main, 0, 0, '');
for (let i = 0; i < params.pairs; i++) {
  kq.mediaRawDone(kq.mediaRawInit('{}', noop));
  kq.mediaRecoderDone(kq.mediaRecoderInit('{}', noop));
  kq.mediaConfluenceDone(kq.mediaConfluenceInit('a configuration longer than fifteen bytes', noop));
  kq.mediaAudCapDone(kq.mediaAudCapInit(noop));
}
const h = kq.mediaConfluenceInit('{}', noop);
const plane = new Uint8Array(64);
const layer = { trackStyle: 0, scaleMode: 'a scale mode in block form', yuvSpace: 'a colour space in block form',
  srcWidth: 8, srcHeight: 8, nYStride: 8, nUStride: 4, nVStride: 4, pY: plane, pU: plane, pV: plane };
const image = { trackStyle: 1, imgName: 'an image name in block form', imgValue: 'an image value in block form' };
for (let i = 0; i < Math.ceil(params.pairs / 10); i++) {
  kq.mediaConfluenceProc(h, [layer, image, layer, image, layer]);
  kq.mediaConfluenceAddBackImg(h, image);
  kq.mediaConfluenceGetJpg(h);
}
// Compositions with a thread of their own (kqmedia/session's asynchronous
// calls): jobs run, settled and cancelled by the release, copies of planes.
const submit = kq[Symbol.for('kqmedia/session')].composeSubmit;
(async () => {
  for (let i = 0; i < Math.ceil(params.pairs / 100); i++) {
    const c = kq.mediaConfluenceInit('{}', noop);
    await submit(c, [layer, image], 1);
    const pending = [submit(c, [layer, layer], 1 | 2 | 8), submit(c, undefined, 2), submit(c, [image], 1)];
    kq.mediaConfluenceGetJpg(c);
    kq.mediaConfluenceDone(c);
    await Promise.all(pending);
  }
  // One left live, and one with its thread: contextDone must release them.
  kq.mediaRawInit('{}', noop);
  submit(kq.mediaConfluenceInit('{}', noop), [layer], 1);
  kq.contextDone();
  // Let released thread-safe functions finalize before the process ends.
  setTimeout(() => {}, 200);
})();
