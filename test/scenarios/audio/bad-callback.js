'use strict';
// The call params.call names, whose result callback misbehaves; the capture
// is then read and closed as usual.
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

const marker = new Error('from the callback');
const boom = () => { throw marker; };
// Each returns the capture's handle: the one it made, or the one it was given.
const badCalls = {
  'mediaAudCapInit, callback not a function': () => kq.mediaAudCapInit(42),
  'mediaAudCapInit, callback throws': () => kq.mediaAudCapInit(boom),
  'mediaAudCapStart, callback not a function': (h) => { kq.mediaAudCapStart(h, 'Mic', {}); return h; },
  'mediaAudCapStart, callback throws': (h) => { kq.mediaAudCapStart(h, 'Mic', boom); return h; },
  'mediaAudCapRead, callback not a function': (h) => { kq.mediaAudCapRead(h, new ArrayBuffer(4)); return h; },
  'mediaAudCapRead, callback throws': (h) => { kq.mediaAudCapRead(h, new ArrayBuffer(4), boom); return h; },
};

const { cb, take } = open();
let h = params.isInit ? 0 : kq.mediaAudCapInit(cb);
take();
let caught = 'nothing';
try { h = badCalls[params.call](h); } catch (e) { caught = e === marker ? 'marker' : e instanceof Error; }
emit(caught);
// The open capture is still usable; a capture whose handle the exception
// took is closed at once.
if (h) emit([kq.mediaAudCapRead(h, new ArrayBuffer(4), cb), take(), kq.mediaAudCapDone(h)]);
kq.contextDone();
