'use strict';
// Four frames of 4 x 2.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaRawInit('c', () => {});
emit([1, 2, 3, 4].map((pass) => kq.mediaRawSetYUV(h, 4, 2, pass)));
kq.contextDone();
