'use strict';
// A text where a number belongs and an object for the parameter.
const { kq, lib, emit } = require('../prelude');

try {
  kq.contextInit(5, lib.main, 1, {}, '');
  emit('returned');
} catch (e) {
  emit(e instanceof Error);
}
kq.contextDone();
