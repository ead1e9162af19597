'use strict';
// What params.body names, after mediaAudCapInit.
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

const bodies = {
  'a string is refused and the capture stays open': ({ h }) => {
    emit(kq.mediaAudCapDone(String(h)));
    emit(kq.mediaAudCapDone(h));
  },
  '0 is refused': ({ h }) => {
    emit(kq.mediaAudCapDone(0));
    emit(kq.mediaAudCapDone(h));
  },
  'a failing KQMediaAudCapDone still ends the capture': ({ h, cb, take }) => {
    emit(kq.mediaAudCapDone(h));
    emit([kq.mediaAudCapStart(h, 'Mic', cb), take()]);
    emit([kq.mediaAudCapRead(h, new ArrayBuffer(8), cb), take()]);
    emit(kq.mediaAudCapDone(h));
  },
  'a library without KQMediaAudCapDone still ends the capture': ({ h }) => {
    emit(kq.mediaAudCapDone(h));
    emit(kq.mediaAudCapDone(h));
  },
};

const { cb, take } = open();
const h = kq.mediaAudCapInit(cb);
take();
emit('go');
bodies[params.body]({ h, cb, take });
kq.contextDone();
