'use strict';
// Events raised inside the release calls, noted with whether Done had
// returned by then.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
let released = false;
const seen = [];
const h = kq.mediaRawInit('c', (a, b, t) => { seen.push(['raw', released, a, b, t]); finish(); });
const r = kq.mediaRecoderInit('c', (a, b, t) => { seen.push(['rec', released, a, b, t]); finish(); });
emit([kq.mediaRawDone(h), kq.mediaRecoderDone(r)]);
released = true;
emit(seen.length);
function finish() {
  if (seen.length === 8) {
    emit(seen);
    kq.contextDone();
  }
}
