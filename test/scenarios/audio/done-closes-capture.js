'use strict';
// A capture left open across contextDone, used in the next round.
const { kq, lib, emit } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
kq.contextDone();
kq.contextInit('', lib.main, 1, 0, '');
emit('second round');
emit([kq.mediaAudCapStart(h, 'Mic', cb), kq.mediaAudCapRead(h, new ArrayBuffer(4), cb),
  kq.mediaAudCapDone(h), take()]);
kq.contextDone();
