'use strict';
// A callback that throws undefined or null (params.value names which).
const { kq, lib, emit, params } = require('../prelude');

const values = { undefined, null: null };
const thrown = values[params.value];
kq.contextInit('', lib.main, 0, 0, '');
const seen = [];
process.on('uncaughtException', (e) => seen.push(['uncaught', String(e)]));
const h = kq.mediaRawInit('c', (a, b) => {
  seen.push(b);
  if (b === 1) throw thrown;
  if (b === 3) {
    emit(seen);
    kq.mediaRawDone(h);
    kq.contextDone();
  }
});
