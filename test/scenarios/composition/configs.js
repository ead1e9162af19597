'use strict';
// A composition made and released for each of params.configs.
const { kq, lib, params } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
for (const c of params.configs) kq.mediaConfluenceDone(kq.mediaConfluenceInit(c, () => {}));
kq.contextDone();
