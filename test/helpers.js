'use strict';
// Shared test harness: runs a scenario (a file under test/scenarios) in a
// child process of the same host with the addon loaded, so that its standard
// output (start-up lines, log lines) and the stand-in library's journal can
// be checked as a user would see them, and parses what it wrote.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const buildDir = require('../scripts/common').buildDir('host');
const libraries = require('../scripts/common').libraries(buildDir);
const isWindows = process.platform === 'win32';
const { ENTRY_POINTS } = require('../src/contract');
const { LOG_LINE, RESULT_PREFIX, parseOutput } = require('./output');

// The Node-API host running the suites. Scenario children run on the same
// one: they are started with process.execPath.
const host = process.versions.bun ? 'bun' : process.versions.deno ? 'deno' : 'node';
const HOST_NAMES = { node: 'Node.js', bun: 'Bun', deno: 'Deno' };

// For a test that cannot pass on some host because of how that host itself
// behaves: false where it runs, else the reason, which is also printed here
// (not every host's runner shows a skip's reason).
function skipOnHost(reasons) {
  const reason = reasons[host];
  if (!reason) return false;
  const text = `not on ${HOST_NAMES[host]}: ${reason}`;
  process.stdout.write(`# skip: ${text}\n`);
  return text;
}

// Bun and Deno run a thread-safe function's queued calls for as long as its
// queue holds any (Node.js runs at most 1,000 a turn), so library threads
// that raise without any pause keep the JavaScript thread there: no timer, no
// other instance, nothing else runs. Whether the queue ever empties depends
// on the machine (Deno's does on many cores, not on two). Floods that only
// need events in flight (teardown while they arrive) pause a microsecond
// between events on those hosts; the tests of the starvation itself skip.
const FLOOD_STARVES = 'a thread-safe function\'s queued calls run for as long as its queue holds any, '
  + 'so library threads that raise without pause hold the JavaScript thread there';
const FLOODS_STARVE = { bun: FLOOD_STARVES, deno: FLOOD_STARVES };
const FLOOD_PAUSE_US = host === 'node' ? 0 : 1;

// The package as users load it, or the addon of another build (a sanitizer
// build) when KQMEDIA_BUILD_DIR names one, or what KQMEDIA_ADDON names: an
// installed package (whose prebuild is then tested) or a binary.
const addonPath = process.env.KQMEDIA_ADDON
  || (process.env.KQMEDIA_BUILD_DIR ? path.join(buildDir, 'Release', 'kqmedia.node') : root);
// The binary file that addonPath loads (its own loader says which).
const addonFile = addonPath.endsWith('.node') ? addonPath : require(path.join(addonPath, 'binding.js')).locate(addonPath);

const libFile = libraries.standin;

// Paths of the stand-in media library and its variants, each named by what
// it lacks (test/medialib/CMakeLists.txt builds one of each from the
// entry-point list).
function entryPoint(name) {
  if (!ENTRY_POINTS.includes(name)) throw new Error(`not an entry point: ${name}`);
  return name;
}
const lib = {
  main: libraries.main,
  dep: libraries.dep,
  // Every entry point but `name`.
  without: (name) => libFile(`kqstandin_without_${entryPoint(name)}`),
  // The table cut before `name`: it lacks `name` and every entry point after
  // it.
  cutBefore: (name) => {
    if (entryPoint(name) === ENTRY_POINTS[0]) throw new Error(`${name} is the first entry point`);
    return libFile(`kqstandin_cut_before_${name}`);
  },
  missing: path.join(libraries.standinDir, isWindows ? 'no-such-library.dll' : 'libno-such-library.so'),
  // ELF only: the variants whose unique symbols decide whether they can
  // leave the process (test/medialib/README.md).
  noExportList: libFile('kqstandin_noexportlist'),
  sharedUnique: libFile('kqstandin_sharedunique'),
  ownUnique: libFile('kqstandin_ownunique'),
  // Windows only: a DLL that pins itself as it loads.
  pinned: libFile('kqstandin_pinned'),
  // The reference media library (media/).
  reference: libraries.reference,
};

// The steps after the one that emitted `marker`.
function stepsAfter(r, marker) {
  const i = r.steps.findIndex((x) => x.value === marker);
  if (i === -1) throw new Error(`"${marker}" was never emitted\n${r.stdout}`);
  return r.steps.slice(i + 1);
}

function readJournal(file) {
  if (!file || !fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// Wine now and then fails to start a process at all (spawn UNKNOWN, thrown
// at once); under Wine that start is tried again, a few times.
function startChild(file, args, options, callback, attempt = 1) {
  try {
    execFile(file, args, options, callback);
  } catch (e) {
    if (e.code !== 'UNKNOWN' || process.env.KQMEDIA_UNDER_WINE !== '1' || attempt >= 4) throw e;
    setTimeout(() => startChild(file, args, options, callback, attempt + 1), 200);
  }
}

// Every scenario gets a folder of its own; they all go when the test file's
// process ends (KQMEDIA_KEEP_TEMP=1 keeps them for a look).
let counter = 0;
const tempDirs = [];
process.on('exit', () => {
  if (process.env.KQMEDIA_KEEP_TEMP === '1') return;
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true });
});
function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kq-${process.pid}-${counter++}-`));
  tempDirs.push(dir);
  return dir;
}

// The file of the scenario `name` ("context/round"), for a test that
// starts it itself.
function scenarioFile(name, extension = '.js') {
  const file = path.join(__dirname, 'scenarios', ...`${name}${extension}`.split('/'));
  if (!fs.existsSync(file)) throw new Error(`no scenario ${name} (${file})`);
  return file;
}

// Runs a scenario in a child process: `name` is its file under
// test/scenarios without the extension ("context/round"), `params` a
// JSON value it reads as `params` from the prelude. `script` is the
// stand-in's script (an object); `env` adds variables. Resolves with the exit
// status, the parsed output (parseOutput) and the journal of every entry
// point the stand-in saw.
function runScenario(name, { params = {}, script, env = {}, timeout = 60000, args = [] } = {}) {
  const file = scenarioFile(name);
  const dir = tempDir();
  const journalFile = path.join(dir, 'journal.jsonl');
  const childEnv = { ...process.env, KQSTANDIN_JOURNAL: journalFile, ...env };
  delete childEnv.KQSTANDIN_SCRIPT;
  delete childEnv.KQSTANDIN_SCRIPT_JSON;
  if (script !== undefined) {
    const scriptFile = path.join(dir, 'script.json');
    fs.writeFileSync(scriptFile, JSON.stringify(script));
    childEnv.KQSTANDIN_SCRIPT = scriptFile;
  }
  if (env.KQSTANDIN_SCRIPT_JSON !== undefined) childEnv.KQSTANDIN_SCRIPT_JSON = env.KQSTANDIN_SCRIPT_JSON;
  childEnv.KQSCENARIO_JOURNAL = journalFile;
  childEnv.KQSCENARIO_DIR = dir;
  childEnv.KQSCENARIO_PARAMS = JSON.stringify(params);
  return new Promise((resolve) => {
    startChild(process.execPath, [...args, file], { env: childEnv, timeout, maxBuffer: 256 << 20 },
      (error, stdout, stderr) => {
        resolve({
          status: error ? (error.code ?? null) : 0,
          signal: error ? error.signal : null,
          killed: Boolean(error && error.killed),
          stdout,
          stderr,
          ...parseOutput(stdout),
          journal: readJournal(journalFile),
          dir,
        });
      });
  });
}

// Checks that a scenario ended by the prelude's run() ran to its end: its
// own failure, an exit status other than `status` or an end it did not
// reach (a promise that never settles lets the process end early, and
// quietly) fails the test. Gives the run.
function ranToEnd(r, status = 0) {
  const failed = r.results.find((x) => x && x.failure);
  assert.equal(failed, undefined, failed && failed.failure);
  assert.equal(r.status, status, `status ${r.status} ${r.signal ?? ''}\n${r.stderr}`);
  assert.ok(r.results.some((x) => x && x.finished), `the scenario did not run to its end:\n${r.stdout}\n${r.stderr}`);
  return r;
}

// The text as a regular expression that matches it literally.
function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Journal entries of one entry point.
function calls(result, fn) {
  return result.journal.filter((e) => e.fn === fn);
}

module.exports = { root, addonPath, addonFile, buildDir, lib, LOG_LINE, RESULT_PREFIX, parseOutput, stepsAfter,
  readJournal, runScenario, ranToEnd, scenarioFile, calls, escapeRegExp, tempDir, host, skipOnHost, FLOOD_PAUSE_US, FLOODS_STARVE };
