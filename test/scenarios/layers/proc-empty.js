'use strict';
const { kq, emit } = require('../prelude');
const { open, close } = require('./open');

const h = open();
emit(kq.mediaConfluenceProc(h, []));
close(h);
