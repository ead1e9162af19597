'use strict';
// What the kqmedia/session suites share: a child scenario with the layer
// loaded over the addon of the build under test.
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { execFile } = require('node:child_process');
const { runScenario, root, addonPath, tempDir, parseOutput, readJournal } = require('./helpers');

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

// Runs the scenario file test/scenarios/session/<name>.js in a child process
// (it starts with ./scenarios/session/prelude.js). `params` reach it as
// prelude.params; `script` is the stand-in's script. Resolves as
// runScenario does; the scenario's own failure, an exit status other than 0
// or a scenario that did not reach its end fails the test, unless
// `expectStatus` is null (then the test checks what it needs).
function runFile(name, { params = {}, script, env = {}, args = [], timeout = 60000, expectStatus = 0 } = {}) {
  const dir = tempDir();
  const journalFile = path.join(dir, 'journal.jsonl');
  const childEnv = { ...process.env, KQSTANDIN_JOURNAL: journalFile, KQSCENARIO_JOURNAL: journalFile,
    KQSCENARIO_DIR: dir, KQSCENARIO_PARAMS: JSON.stringify(params), ...env };
  delete childEnv.KQSTANDIN_SCRIPT;
  delete childEnv.KQSTANDIN_SCRIPT_JSON;
  if (script !== undefined) {
    const scriptFile = path.join(dir, 'script.json');
    fs.writeFileSync(scriptFile, JSON.stringify(script));
    childEnv.KQSTANDIN_SCRIPT = scriptFile;
  }
  const file = path.join(__dirname, 'scenarios', 'session', `${name}.js`);
  return new Promise((resolve) => {
    execFile(process.execPath, [...args, file], { env: childEnv, timeout, maxBuffer: 256 << 20 },
      (error, stdout, stderr) => {
        const r = {
          status: error ? (error.code ?? null) : 0,
          signal: error ? error.signal : null,
          stdout, stderr, ...parseOutput(stdout), journal: readJournal(journalFile), dir,
        };
        if (expectStatus !== null) {
          const failed = r.results.find((x) => x && x.failure);
          assert.equal(failed, undefined, failed && failed.failure);
          assert.equal(r.status, expectStatus, `status ${r.status} ${r.signal ?? ''}\n${r.stderr}`);
          assert.ok(r.results.some((x) => x && x.finished), `the scenario did not run to its end:\n${r.stdout}`);
        }
        resolve(r);
      });
  });
}

module.exports = { SESSION, scenario, result, runFile, sessionPath, indexPath };
