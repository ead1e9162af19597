'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaConfluenceInit('cfg', () => {});
const raw = kq.mediaRawInit('raw', () => {});
emit([kq.mediaConfluenceDone(String(h)), kq.mediaConfluenceDone(h),
  kq.mediaConfluenceDone(h), kq.mediaConfluenceDone(raw), kq.mediaRawDone(raw)]);
kq.contextDone();
