'use strict';
// contextDone while events flow, then calls with the handles it killed.
const { kq, lib, emit } = require('../prelude');
const { create } = require('./create');

kq.contextInit('', lib.main, 1, 0, '');
const { h, r } = create(kq, () => {
  emit('flowing');
  emit(kq.contextDone());
  const ab = new ArrayBuffer(8);
  emit([kq.mediaRawSetJpg(h, ab, 1, 2), kq.mediaRecoderWrite(r, ab, 8),
    kq.mediaRawDone(h), kq.mediaRecoderDone(r)]);
});
