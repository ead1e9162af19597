'use strict';
// A callback that throws an Error, then a number, with an uncaughtException
// handler.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
const seen = [];
process.on('uncaughtException', (e) => {
  seen.push(e instanceof Error ? ['error', e.message, /onRawEvent/.test(e.stack)] : ['value', e]);
});
const h = kq.mediaRawInit('c', function onRawEvent(a, b) {
  seen.push(b);
  if (b === 1) throw new Error('boom');
  if (b === 2) throw 42;
  if (b === 3) {
    emit(seen);
    kq.mediaRawDone(h);
    kq.contextDone();
  }
});
