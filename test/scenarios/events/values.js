'use strict';
// The first params.count events as they arrive.
const { kq, lib, emit, params } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
const seen = [];
const h = kq.mediaRawInit('c', (...args) => {
  seen.push(args);
  if (seen.length === params.count) {
    emit(seen);
    kq.mediaRawDone(h);
    kq.contextDone();
  }
});
