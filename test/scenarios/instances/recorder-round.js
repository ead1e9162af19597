'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaRecoderInit('rec ✓', () => {});
emit(h);
emit(kq.mediaRecoderDone(h));
