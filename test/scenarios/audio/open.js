'use strict';
// What every audio scenario starts with: a context with the log on (of the
// library params.main, else the stand-in), and a result callback that
// records its arguments until take() collects them.
const { kq, lib, emit, params } = require('../prelude');

function open() {
  emit(kq.contextInit('', params.main || lib.main, 1, 0, ''));
  const seen = [];
  const cb = (...args) => { seen.push(args); };
  const take = () => seen.splice(0);
  return { seen, cb, take };
}

module.exports = { open };
