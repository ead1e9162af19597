'use strict';
const { kq, emit } = require('../prelude');
const { open, close } = require('./open');

const h = open();
emit(kq.mediaConfluenceProc(h, [10, 11, 12].map((x) => ({ x, trackStyle: 1, imgName: 'n' + x }))));
close(h);
