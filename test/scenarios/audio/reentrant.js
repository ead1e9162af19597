'use strict';
// A result callback that closes its own capture or the whole context while
// its call is still running (params.call names which).
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

// Each: the callback mediaAudCapInit gets (null: the recording one), and the
// call made next, whose value is emitted (null: none).
const rows = {
  'mediaAudCapInit callback calls contextDone': { init: () => kq.contextDone(), call: null },
  'mediaAudCapStart callback calls mediaAudCapDone':
    { call: (h) => kq.mediaAudCapStart(h, 'Mic', () => emit(kq.mediaAudCapDone(h))) },
  'mediaAudCapStart callback calls contextDone':
    { call: (h) => kq.mediaAudCapStart(h, 'Mic', () => emit(kq.contextDone())) },
  'mediaAudCapRead callback calls mediaAudCapDone':
    { call: (h) => kq.mediaAudCapRead(h, new ArrayBuffer(4), () => emit(kq.mediaAudCapDone(h))) },
  'mediaAudCapRead callback calls contextDone':
    { call: (h) => kq.mediaAudCapRead(h, new ArrayBuffer(4), () => emit(kq.contextDone())) },
};

const row = rows[params.row];
const { cb, take } = open();
const h = kq.mediaAudCapInit(row.init || cb);
emit(h > 0);
take();
emit(row.call ? row.call(h) : 0);
emit([kq.mediaAudCapRead(h, new ArrayBuffer(4), cb), kq.mediaAudCapDone(h), take()]);
kq.contextDone();
