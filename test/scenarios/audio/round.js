'use strict';
// A whole capture round; every callback also records whether it was called
// without a receiver.
const { kq, emit } = require('../prelude');
const { open } = require('./open');

const { seen, cb, take } = open();
function self() { seen.push(this === undefined); }
const h = kq.mediaAudCapInit(function (list) { self.call(this); cb(list); });
emit([typeof h, h > 0, take()]);
emit([kq.mediaAudCapStart(h, 'Mic A', function (...a) { self.call(this); cb(...a); }), take()]);
emit([kq.mediaAudCapRead(h, new ArrayBuffer(4096), function (...a) { self.call(this); cb(...a); }),
  take()]);
emit(kq.mediaAudCapDone(h));
kq.contextDone();
