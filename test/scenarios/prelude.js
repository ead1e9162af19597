'use strict';
// What a scenario file starts from: the addon as the suites load it, the
// stand-in's paths, the way to hand results to the test (emit) and the
// stand-in's journal, which runScenarioFile names in KQSTANDIN_JOURNAL.
const { addonPath, lib, readJournal, RESULT_PREFIX } = require('../helpers');

const kq = require(addonPath);

function emit(value) {
  console.log(RESULT_PREFIX + JSON.stringify(value, (k, v) => (typeof v === 'bigint' ? v.toString() : v)));
}

const journal = () => readJournal(process.env.KQSTANDIN_JOURNAL);

// Loads and unloads of the stand-in libraries so far (the process's own exit
// may unload them again later).
const loads = () => journal().filter((e) => /^(lib|dep)\.(load|unload)$/.test(e.fn)).map((e) => e.fn);

module.exports = { kq, lib, emit, journal, loads };
