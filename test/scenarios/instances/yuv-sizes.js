'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaRawInit('c', () => {});
emit([kq.mediaRawSetYUV(h, 3, 3, 0), kq.mediaRawSetYUV(h, 0, 5, 0), kq.mediaRawSetYUV(h, 3, 3, 0)]);
kq.contextDone();
