'use strict';
// A round for each context text of params.texts.
const { kq, lib, emit, params } = require('../prelude');

for (const text of params.texts) {
  emit(kq.contextInit('', lib.main, 0, 0, text));
  kq.contextDone();
}
