'use strict';
// What the kqmedia/session suites share: a child scenario with the layer
// loaded over the addon of the build under test.
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { runScenario, root, addonPath } = require('./helpers');

// The layer of the package under test: an installed one brings its own
// (KQMEDIA_ADDON naming its folder), a checkout's is in lib/.
const base = !addonPath.endsWith('.node') && fs.existsSync(path.join(addonPath, 'lib', 'session', 'index.js'))
  ? addonPath : root;
const sessionPath = path.join(base, 'lib', 'session', 'index.js');
const indexPath = path.join(base, 'index.js');

// The layer over the very addon that the prelude loaded as `kq` (another
// build's, under the sanitizers), so that both share one process state.
const SESSION = `
const session = (() => {
  const indexPath = ${JSON.stringify(path.join(base, 'index.js'))};
  if (!require.cache[indexPath]) {
    const Module = require('node:module');
    const m = new Module(indexPath);
    Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
    require.cache[indexPath] = m;
  }
  return require(${JSON.stringify(path.join(base, 'lib', 'session', 'index.js'))});
})();
const { open, KqMediaError, decodeDataUrl } = session;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const settle = async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r)); };
const failure = (fn) => { try { fn(); return null; } catch (e) { return { name: e.name, code: e.code, status: e.status, operation: e.operation, refusedBy: e.refusedBy, message: e.message }; } };
`;

// Runs `body` inside an async function; a throw fails the test with its stack.
async function scenario(body, options = {}) {
  const r = await runScenario(`${SESSION}
(async () => {
${body}
})().then(() => emit({ finished: true }), (e) => { emit({ failure: String(e && e.stack) }); process.exitCode = 1; });
`, options);
  const failed = r.results.find((x) => x && x.failure);
  assert.equal(failed, undefined, failed && failed.failure);
  assert.equal(r.status, 0, `status ${r.status} ${r.signal ?? ''}\n${r.stderr}`);
  // A promise that never settles lets the process end early, and quietly.
  assert.ok(r.results.some((x) => x && x.finished), `the scenario did not run to its end:\n${r.stdout}`);
  return r;
}

const result = (r, key) => {
  const found = r.results.find((x) => x && typeof x === 'object' && key in x);
  assert.ok(found, `no result "${key}" in ${JSON.stringify(r.results)}`);
  return found[key];
};

// Runs the scenario test/scenarios/session/<name>.js (it starts with
// ./scenarios/session/prelude.js) as runScenario does. The scenario's own
// failure, an exit status other than `expectStatus` (0) or a scenario that did
// not reach its end fails the test; with `expectStatus` null the test checks
// what it needs itself.
async function runFile(name, { expectStatus = 0, ...options } = {}) {
  const r = await runScenario(`session/${name}`, options);
  if (expectStatus !== null) {
    const failed = r.results.find((x) => x && x.failure);
    assert.equal(failed, undefined, failed && failed.failure);
    assert.equal(r.status, expectStatus, `status ${r.status} ${r.signal ?? ''}\n${r.stderr}`);
    assert.ok(r.results.some((x) => x && x.finished), `the scenario did not run to its end:\n${r.stdout}`);
  }
  return r;
}

module.exports = { SESSION, scenario, result, runFile, sessionPath, indexPath };
