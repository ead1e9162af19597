'use strict';
const { kq, emit } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
emit([kq.mediaAudCapRead(h, new ArrayBuffer(4), cb), take()]);
kq.contextDone();
