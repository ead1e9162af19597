'use strict';
const { kq, emit } = require('../prelude');
const { open } = require('./open');

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
const attempt = (f) => {
  try { return ['returned', f()]; } catch (e) { return ['threw', e instanceof Error]; }
};
emit([attempt(() => kq.mediaAudCapStart(h, 5, cb)), take()]);
emit([attempt(() => kq.mediaAudCapRead(h, new Uint8Array(8), cb)), take()]);
emit([kq.mediaAudCapRead(h, new ArrayBuffer(8), cb), take()]);
emit(kq.mediaAudCapDone(h));
kq.contextDone();
