'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaConfluenceInit('{"w":640}', () => {});
emit(h);
emit(kq.mediaConfluenceDone(h));
kq.contextDone();
