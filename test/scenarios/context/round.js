'use strict';
// contextInit and contextDone, the results emitted together.
const { kq, lib, emit } = require('../prelude');

emit(kq.contextInit('', lib.main, 1, 0, ''));
kq.contextDone();
