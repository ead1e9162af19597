'use strict';
// contextInit with the log on, and contextDone.
const { kq, lib } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
kq.contextDone();
