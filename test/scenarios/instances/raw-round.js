'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaRawInit('cfg é✓', () => {});
emit(h);
emit(kq.mediaRawDone(h));
