'use strict';
const { kq, lib, emit } = require('../prelude');

try {
  kq.contextInit('', lib.main, '1', '7', '');
  emit('returned');
} catch (e) {
  emit([e instanceof TypeError, e.message]);
}
kq.contextDone();
