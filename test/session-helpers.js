'use strict';
// What the kqmedia/session suites share: a scenario file of
// test/scenarios/session/ (which starts with its prelude.js) run with the
// checks every such run needs, and the results it emitted by key.
const assert = require('node:assert/strict');
const { runScenario } = require('./helpers');

// Runs test/scenarios/session/<name>.js as runScenario does. The scenario's
// own failure, an exit status other than `expectStatus` (0) or a scenario that
// did not reach its end fails the test; with `expectStatus` null the test
// checks what it needs itself.
async function scenario(name, { expectStatus = 0, ...options } = {}) {
  const r = await runScenario(`session/${name}`, options);
  if (expectStatus !== null) {
    const failed = r.results.find((x) => x && x.failure);
    assert.equal(failed, undefined, failed && failed.failure);
    assert.equal(r.status, expectStatus, `status ${r.status} ${r.signal ?? ''}\n${r.stderr}`);
    // A promise that never settles lets the process end early, and quietly.
    assert.ok(r.results.some((x) => x && x.finished), `the scenario did not run to its end:\n${r.stdout}`);
  }
  return r;
}

const result = (r, key) => {
  const found = r.results.find((x) => x && typeof x === 'object' && key in x);
  assert.ok(found, `no result "${key}" in ${JSON.stringify(r.results)}`);
  return found[key];
};

module.exports = { scenario, result };
