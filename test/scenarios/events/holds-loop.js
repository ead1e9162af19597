'use strict';
// A live instance of the kind params.kind ('raw' or 'recorder'), released by
// a timer that fires only while something holds the event loop.
const { kq, lib, emit, params } = require('../prelude');

const kinds = {
  raw: [kq.mediaRawInit, kq.mediaRawDone],
  recorder: [kq.mediaRecoderInit, kq.mediaRecoderDone],
};
const [init, done] = kinds[params.kind];
kq.contextInit('', lib.main, 0, 0, '');
const h = init('c', () => {});
setTimeout(() => {
  emit('held');
  emit(done(h));
}, 200).unref();
