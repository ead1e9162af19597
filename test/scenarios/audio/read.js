'use strict';
// mediaAudCapRead of 8 bytes on a live capture, or the call params.call
// names.
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

const reads = {
  'handle 0, a buffer and a callback that are not even read': () => kq.mediaAudCapRead(0, 'no buffer', 42),
};

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
emit('go');
emit([params.call ? reads[params.call]() : kq.mediaAudCapRead(h, new ArrayBuffer(8), cb), take()]);
kq.contextDone();
