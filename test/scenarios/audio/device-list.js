'use strict';
const { kq, emit } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
emit([h > 0, take()]);
kq.mediaAudCapDone(h);
kq.contextDone();
