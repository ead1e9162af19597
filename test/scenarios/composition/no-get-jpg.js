'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.cutBefore('KQMediaCombineGetJpg'), 1, 0, '');
const h = kq.mediaConfluenceInit('cfg', () => {});
emit(h > 0);
emit(kq.mediaConfluenceGetJpg(h));
kq.mediaConfluenceDone(h);
kq.contextDone();
