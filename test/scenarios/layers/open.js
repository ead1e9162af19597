'use strict';
// What the layer scenarios share: a context with the log on and one
// composition, its close, and attempt(), which runs a call and tells its
// result, or that it threw and with which message.
const { kq, lib } = require('../prelude');

function open() {
  kq.contextInit('', lib.main, 1, 0, '');
  return kq.mediaConfluenceInit('cfg', () => {});
}

function close(h) {
  kq.mediaConfluenceDone(h);
  kq.contextDone();
}

function attempt(f) {
  try {
    return { result: f() };
  } catch (e) {
    return { threw: String(e.message) };
  }
}

module.exports = { open, close, attempt };
