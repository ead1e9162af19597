'use strict';
// A flood on one instance, a single event on another, and a timer set once
// that event has come: both must get their turn while the flood goes on,
// however long the other instance's thread takes to raise (a fixed timer
// could fire before it has).
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
let flood = 0;
const seen = [];
kq.mediaRawInit('c', () => { flood++; });
kq.mediaRecoderInit('c', (a, b, t) => {
  seen.push(t);
  setTimeout(() => {
    emit([flood > 0, seen]);
    kq.contextDone();
  }, 20);
});
