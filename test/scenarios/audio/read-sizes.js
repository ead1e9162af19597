'use strict';
// mediaAudCapRead into buffers of params.sizes bytes.
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
for (const n of params.sizes) emit([kq.mediaAudCapRead(h, new ArrayBuffer(n), cb), take()]);
kq.contextDone();
