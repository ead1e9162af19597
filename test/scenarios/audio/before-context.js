'use strict';
const { kq, emit } = require('../prelude');

const seen = [];
emit(kq.mediaAudCapInit((...a) => seen.push(a)));
emit(seen);
