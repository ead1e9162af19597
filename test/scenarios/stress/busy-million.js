'use strict';
// A million events raised while JavaScript is busy for 2 s.
const { kq, lib, emit } = require('../prelude');
const { tracker, delivered } = require('./tracker');

(async () => {
  kq.contextInit('', lib.main, 0, 0, '');
  const t = tracker();
  const h = kq.mediaRawInit('{}', t.callback);
  const until = Date.now() + 2000;
  while (Date.now() < until);
  const queuedWhileBusy = 1000000 - t.count;
  await delivered(() => t.count, 1000000);
  kq.mediaRawDone(h);
  kq.contextDone();
  emit({ count: t.count, errors: t.errors, queuedWhileBusy });
})();
