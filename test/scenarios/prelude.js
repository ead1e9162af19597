'use strict';
// What every scenario starts with (test/helpers.js runScenario starts it):
// the addon loaded as the suite under test loads it, the stand-in's paths,
// the parameters the test passed, and emit(), which hands a result back to
// the test as one line of standard output.
const helpers = require('../helpers');

const kq = require(helpers.addonPath);

// The test's `params`, a JSON value.
const params = JSON.parse(process.env.KQSCENARIO_PARAMS || '{}');
// A folder of the scenario's own, removed with the test's process.
const dir = process.env.KQSCENARIO_DIR;

function emit(value) {
  console.log(helpers.RESULT_PREFIX + JSON.stringify(value,
    (k, v) => (typeof v === 'bigint' ? v.toString() : v)));
}

// Runs the scenario's body (a function, async or not); its end (or its
// failure, with the stack) is emitted for the test (helpers.ranToEnd).
function run(body) {
  Promise.resolve().then(body).then(() => emit({ finished: true }), (e) => {
    emit({ failure: String(e && e.stack) });
    process.exitCode = 1;
  });
}

// The stand-in's journal so far.
const journal = () => helpers.readJournal(process.env.KQSCENARIO_JOURNAL);

// Loads and unloads of the stand-in libraries so far (the process's own exit
// unloads them again later).
const loads = () => journal().filter((e) => /^(lib|dep)\.(load|unload)$/.test(e.fn)).map((e) => e.fn);

module.exports = {
  kq, lib: helpers.lib, addonPath: helpers.addonPath, params, dir, emit, run, journal, loads,
  host: helpers.host, FLOOD_PAUSE_US: helpers.FLOOD_PAUSE_US,
};
