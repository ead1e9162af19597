'use strict';
// Calls with arguments missing and with extra ones.
const { kq, emit } = require('../prelude');

emit([kq.contextDone(1, 2, 3), kq.mediaRawDone(), kq.mediaRecoderDone('x'),
  kq.mediaRawInit(), kq.mediaRawSetJpg(0, new ArrayBuffer(1), 1, 2, 3, 4, 5, 6, 7)]);
