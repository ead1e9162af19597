'use strict';
// Log lines written between two readings of the local date.
const { kq, lib, emit } = require('../prelude');

const before = new Date();
kq.contextInit('', lib.missing, 1, 0, '');
const after = new Date();
emit([before.getFullYear(), before.getMonth() + 1, before.getDate(), after.getMonth() + 1]);
