'use strict';
// KQMEDIA_FRAME_SOURCE set at run time to params.file.
const { kq, lib, emit, params } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
process.env.KQMEDIA_FRAME_SOURCE = params.file;
const h = kq.mediaRawInit('c', () => {});
emit(kq.mediaRawSetYUV(h, 4, 2, 0));
kq.contextDone();
