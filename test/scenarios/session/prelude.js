'use strict';
// What every scenario of the object layer starts with (test/session-helpers.js
// runFile starts it): the addon as the suite under test loads it, the layer
// over that very addon (another build's under the sanitizers, so that both
// share one process state), the stand-in's paths, the test's parameters, and
// emit(), which hands a result back to the test as one line of output.
const Module = require('node:module');
const helpers = require('../../helpers');
const { sessionPath, indexPath } = require('../../session-helpers');

const kq = require(helpers.addonPath);
if (!require.cache[indexPath]) {
  const m = new Module(indexPath);
  Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
  require.cache[indexPath] = m;
}
const session = require(sessionPath);

const params = JSON.parse(process.env.KQSCENARIO_PARAMS || '{}');

function emit(value) {
  console.log(`@@${JSON.stringify(value, (k, v) => (typeof v === 'bigint' ? v.toString() : v))}`);
}

const journal = () => helpers.readJournal(process.env.KQSCENARIO_JOURNAL);
const calls = (fn) => journal().filter((e) => e.fn === fn);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const turns = async (n = 5) => { for (let i = 0; i < n; i++) await new Promise((resolve) => setImmediate(resolve)); };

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
  kq, session, lib: helpers.lib, addonPath: helpers.addonPath, params, emit, journal, calls, sleep, turns, failure,
  run,
};
