'use strict';
// contextDone without a context, then a creation after it.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
kq.contextDone();
emit(kq.contextDone());
emit(kq.mediaRecoderInit('cfg', () => {}));
