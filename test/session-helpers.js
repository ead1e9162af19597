'use strict';
// What the kqmedia/session suites share: a scenario file of
// test/scenarios/session/ (which starts with its prelude.js) run with the
// checks every such run needs, and the results it emitted by key.
const assert = require('node:assert/strict');
const { runScenario, ranToEnd } = require('./helpers');

// Runs test/scenarios/session/<name>.js as runScenario does, checked with
// ranToEnd for the exit status `expectStatus` (0); with `expectStatus` null
// the test checks what it needs itself.
async function scenario(name, { expectStatus = 0, ...options } = {}) {
  const r = await runScenario(`session/${name}`, options);
  return expectStatus === null ? r : ranToEnd(r, expectStatus);
}

const result = (r, key) => {
  const found = r.results.find((x) => x && typeof x === 'object' && key in x);
  assert.ok(found, `no result "${key}" in ${JSON.stringify(r.results)}`);
  return found[key];
};

module.exports = { scenario, result };
