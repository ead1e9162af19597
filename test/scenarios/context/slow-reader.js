'use strict';
// Twenty thousand log lines pair by pair, for a reader that falls behind.
const { kq, lib } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
for (let i = 0; i < 20000; i++) kq.mediaRawDone(0);
kq.contextDone();
