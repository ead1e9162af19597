'use strict';
// What every scenario of the object layer starts with (test/session-helpers.js
// scenario() starts it): the shared prelude (the addon, the stand-in's paths,
// the test's parameters, emit(), the journal), the layer over that very addon
// (another build's under the sanitizers, so that both share one process
// state), and a few steps that the scenarios share. Workers of a scenario
// start with it too.
const prelude = require('../prelude');
const { bindSession } = require('../../bind-session');
const { packageRoot } = require('./paths');

const { kq, journal } = prelude;
const session = bindSession(kq, packageRoot);

const calls = (fn) => journal().filter((e) => e.fn === fn);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Five turns of the event loop.
const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
};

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

module.exports = {
  ...prelude, session, open: session.open, KqMediaError: session.KqMediaError, decodeDataUrl: session.decodeDataUrl,
  calls, sleep, settle, failure, packageRoot,
};
