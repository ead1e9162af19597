'use strict';
// mediaAudCapStart on a live capture, or on handle 0 (params.zero).
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
emit('go');
emit([kq.mediaAudCapStart(params.zero ? 0 : h, 'Mic', cb), take()]);
kq.contextDone();
