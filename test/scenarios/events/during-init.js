'use strict';
// Events raised inside the creation calls, noted with whether Init had
// returned by then.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
let returned = false;
const seen = [];
const h = kq.mediaRawInit('c', (a, b, t) => { seen.push(['raw', returned, a, b, t]); finish(); });
const r = kq.mediaRecoderInit('c', (a, b, t) => { seen.push(['rec', returned, a, b, t]); finish(); });
returned = true;
emit(seen.length);
function finish() {
  if (seen.length < 9) return;
  emit(seen);
  kq.mediaRawDone(h);
  kq.mediaRecoderDone(r);
  kq.contextDone();
}
