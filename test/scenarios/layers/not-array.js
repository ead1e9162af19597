'use strict';
// An array-like object, then no argument at all, as the list.
const { kq, emit } = require('../prelude');
const { open, close, attempt } = require('./open');

const h = open();
emit(attempt(() => kq.mediaConfluenceProc(h, { length: 1, 0: { x: 1 } })));
emit(attempt(() => kq.mediaConfluenceProc(h)));
close(h);
