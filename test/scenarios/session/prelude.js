'use strict';
// What every scenario of the object layer starts with (test/session-helpers.js
// runFile starts it): the shared prelude (the addon, the stand-in's paths,
// the test's parameters, emit(), the journal), the layer over that very addon
// (another build's under the sanitizers, so that both share one process
// state), and a few steps that the scenarios share.
const Module = require('node:module');
const { kq, lib, addonPath, params, emit, journal } = require('../prelude');
const { sessionPath, indexPath } = require('../../session-helpers');

if (!require.cache[indexPath]) {
  const m = new Module(indexPath);
  Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
  require.cache[indexPath] = m;
}
const session = require(sessionPath);

const calls = (fn) => journal().filter((e) => e.fn === fn);

// What a call threw, as plain data; null when it returned.
function failure(fn) {
  try {
    fn();
    return null;
  } catch (e) {
    return { name: e.name, code: e.code, status: e.status, operation: e.operation, refusedBy: e.refusedBy,
      message: e.message };
  }
}

// Runs the scenario's body; its end (or its failure, with the stack) is
// emitted for the test.
function run(body) {
  Promise.resolve().then(body).then(() => emit({ finished: true }), (e) => {
    emit({ failure: String(e && e.stack) });
    process.exitCode = 1;
  });
}

module.exports = {
  kq, session, lib, addonPath, params, emit, journal, calls, failure, run,
};
