'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaConfluenceInit('cfg', () => {});
try {
  emit(['returned', kq.mediaConfluenceGetJpg()]);
} catch (e) {
  emit(['threw', e instanceof Error]);
}
kq.mediaConfluenceDone(h);
kq.contextDone();
