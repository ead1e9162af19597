'use strict';
// Loading the module: its start-up lines, its exports, its version.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { addonPath, addonFile, root, runScenario, scenarioFile, tempDir, escapeRegExp } = require('./helpers');

const { FUNCTIONS: NAMES } = require('../src/contract');

test('loading writes exactly the two start-up lines, even with the log off', () => {
  const out = execFileSync(process.execPath, [scenarioFile('module/load')],
    { encoding: 'utf8' });
  assert.equal(out, 'wrapper init enter\nwrapper init end\n');
});

// These two run in this process: they need no context, no log and no
// process of their own (before any contextInit the log is off).
test('the exports are exactly the functions of src/functions.h, in its order, each named as its key',
  () => {
    const kq = require(addonPath);
    assert.deepEqual(Object.getOwnPropertyNames(kq).map((k) => [k, typeof kq[k], kq[k].name]),
      NAMES.map((n) => [n, 'function', n]));
  });

// ES modules and declarations cannot take their names from a list at run
// time, so index.mjs and index.d.ts name each function; they must name the
// very functions of the one list (src/functions.h), in its order.
test('index.mjs and index.d.ts name the functions of src/functions.h, in its order', () => {
  const mjs = fs.readFileSync(path.join(root, 'index.mjs'), 'utf8');
  const [, list] = /export const \{([^}]*)\} = kq;/.exec(mjs);
  assert.deepEqual(list.split(',').map((n) => n.trim()).filter(Boolean), NAMES);
  const dts = fs.readFileSync(path.join(root, 'index.d.ts'), 'utf8');
  assert.deepEqual([...dts.matchAll(/^export function (\w+)/gm)].map((m) => m[1]), NAMES);
});

// The reference tables and the type test name each function by hand too: a
// function added, renamed or dropped must reach them.
test('the README\'s table, docs/api.md\'s table and the type test name the functions of src/functions.h', () => {
  const read = (...file) => fs.readFileSync(path.join(root, ...file), 'utf8');
  assert.deepEqual([...read('README.md').matchAll(/^\| `(\w+)\(/gm)].map((m) => m[1]), NAMES);
  const api = read('docs', 'api.md');
  const functions = api.slice(api.indexOf('\n## Functions\n'), api.indexOf('\n## Layers\n'));
  assert.deepEqual([...functions.matchAll(/^\| `(\w+)` \|/gm)].map((m) => m[1]), NAMES);
  const used = new Set([...read('test', 'types', 'usage.ts').matchAll(/\bkq\.(\w+)\(/g)].map((m) => m[1]));
  assert.deepEqual([...used].sort(), [...NAMES].sort());
});

// ELF symbols; windows.test.js reads the PE export table instead.
test('the module exports only its two entry symbols',
  { skip: process.platform === 'win32' && 'ELF only: windows.test.js checks the PE exports' }, () => {
  const out = execFileSync('nm', ['-D', '--defined-only', addonFile], { encoding: 'utf8' });
  const symbols = out.split('\n').filter(Boolean).map((l) => l.trim().split(/\s+/).pop()).sort();
  assert.deepEqual(symbols, ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});

test('missing arguments read as undefined and extra ones are ignored', () => {
  const kq = require(addonPath);
  assert.deepEqual([kq.contextDone(1, 2, 3), kq.mediaRawDone(), kq.mediaRecoderDone('x'),
    kq.mediaRawInit(), kq.mediaRawSetJpg(0, new ArrayBuffer(1), 1, 2, 3, 4, 5, 6, 7)], [0, -1, -1, 0, -1]);
});

// An application with the package installed under its name: the package's
// own entry files, loader and package.json, and the addon of the build under
// test as its platform package.
function appWithPackage() {
  const app = tempDir();
  const pkg = path.join(app, 'node_modules', 'kqmedia');
  fs.mkdirSync(pkg, { recursive: true });
  const shipped = require(path.join(root, 'package.json')).files.filter((f) => /^(index|binding)\.m?js$/.test(f));
  for (const file of ['package.json', ...shipped]) {
    fs.copyFileSync(path.join(root, file), path.join(pkg, file));
  }
  const { packageFor, currentHost, BINARY } = require(path.join(root, 'binding.js'));
  const { name } = packageFor(currentHost());
  const platform = path.join(app, 'node_modules', ...name.split('/'));
  fs.mkdirSync(platform, { recursive: true });
  fs.writeFileSync(path.join(platform, 'package.json'), JSON.stringify({ name }));
  fs.copyFileSync(addonFile, path.join(platform, BINARY));
  // The application's own manifest: Deno resolves a bare import only to a
  // package that it lists.
  fs.writeFileSync(path.join(app, 'package.json'),
    JSON.stringify({ name: 'app', private: true, dependencies: { kqmedia: '*' } }));
  return app;
}

test('an ES module gets every function by name, and the addon\'s own object as default',
  async () => {
    const app = appWithPackage();
    fs.copyFileSync(scenarioFile('module/esm-probe', '.mjs'), path.join(app, 'probe.mjs'));
    const out = await new Promise((resolve, reject) => {
      execFile(process.execPath, [path.join(app, 'probe.mjs')], { cwd: app, encoding: 'utf8' },
        (error, stdout, stderr) => (error ? reject(new Error(stderr || error.message)) : resolve(stdout)));
    });
    const lines = out.split('\n');
    assert.deepEqual(lines.slice(0, 2), ['wrapper init enter', 'wrapper init end'],
      'one environment, one addon: loaded once for both forms');
    const r = JSON.parse(lines.find((l) => l.startsWith('@@')).slice(2));
    assert.deepEqual(r, {
      requireIsNative: true,
      defaultIsRequire: true,
      defaultKeys: NAMES,
      namespaceKeys: [...NAMES, 'default'].sort(),
      namespaceDefault: true,
      sameFunctions: [],
      namedImports: true,
      answers: [0, 0, ''],
    });
  });

// KQMEDIA_LOG_FILE sends the start-up lines, the plain lines and the log lines
// to a file instead of standard output, whole and from any thread.
const LOGGED = /^\[\d+-\d+-\d+ \d+:\d+:\d+\.\d+\]\[zidivezer\] (.*)$/;
const WORKER_LINES = 2000;

test('KQMEDIA_LOG_FILE takes every line, appended, from every thread; read once at load',
  async () => {
    const file = path.join(tempDir(), 'kq.log');
    fs.writeFileSync(file, 'kept\n');
    const r = await runScenario('module/log-file', { params: { lines: WORKER_LINES }, env: { KQMEDIA_LOG_FILE: file } });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.lines, ['@@"end"'], 'nothing else on standard output');
    assert.equal(r.stderr, '');
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    assert.equal(lines.pop(), '', 'the file ends with a whole line');
    const plain = lines.filter((l) => !LOGGED.test(l));
    const logged = lines.filter((l) => LOGGED.test(l)).map((l) => LOGGED.exec(l)[1]);
    const startup = ['wrapper init enter', 'wrapper init end'];
    assert.deepEqual(plain.slice(0, 4), ['kept', ...startup, 'contextInit']);
    // The workers load the module at the same time, so their start-up lines
    // may interleave (Bun starts them close enough that they do).
    assert.deepEqual(plain.slice(4).sort(), Array(4).fill(startup).flat().sort());
    const counts = {};
    for (const text of logged) counts[text] = (counts[text] || 0) + 1;
    assert.deepEqual(counts, {
      'KQMediaContext::init enter': 1, 'mediaRawSetPCM 0 parameter error': 4 * WORKER_LINES,
      'contextDone kernal enter': 1, 'done enter': 1, 'KQContextDone call': 1,
      'KQContextDone call end': 1, 'done end': 1, 'contextDone kernal end': 1,
    }, 'every line arrives whole');
  });

// The one line on standard error, the reason being the platform's words.
const refusal = (file) => new RegExp(`^kqmedia: cannot open KQMEDIA_LOG_FILE ${
  escapeRegExp(file)} \\(.+\\); the log goes to standard output\\r?\\n$`);

test('KQMEDIA_LOG_FILE empty, or naming a file that cannot be opened: standard output',
  async (t) => {
    const dir = tempDir();
    for (const [name, value, stderr] of [
      ['empty', '', ''],
      ['a folder', dir, refusal(dir)],
      ['in a missing folder', path.join(dir, 'none', 'kq.log'), refusal(path.join(dir, 'none', 'kq.log'))],
    ]) {
      await t.test(name, async () => {
        const r = await runScenario('context/round', { env: { KQMEDIA_LOG_FILE: value } });
        assert.equal(r.status, 0, r.stderr);
        assert.deepEqual(r.plain, ['wrapper init enter', 'wrapper init end', 'contextInit']);
        assert.equal(r.logs[0], 'KQMediaContext::init enter');
        if (stderr instanceof RegExp) assert.match(r.stderr, stderr);
        else assert.equal(r.stderr, stderr);
      });
    }
  });

// The suites run under Bun and Deno as well: every scenario must run on the
// host that runs its test, or a host's results would be Node's.
test('scenario processes run on the host that runs the suites', async () => {
  const r = await runScenario('module/host');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [[process.versions.bun ?? null, process.versions.deno ?? null, process.version]]);
});
