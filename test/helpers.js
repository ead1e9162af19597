'use strict';
// Shared test harness: runs a scenario in a child Node process with the addon
// loaded, so that its standard output (start-up lines, log lines) and the
// stand-in library's journal can be checked as a user would see them.
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const buildDir = process.env.KQMEDIA_BUILD_DIR || path.join(root, 'build');
const medialibDir = path.join(buildDir, 'medialib');
const isWindows = process.platform === 'win32';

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

// mingw-w64 keeps the lib prefix on Windows DLLs.
function libFile(name) {
  return path.join(medialibDir, isWindows ? `lib${name}.dll` : `lib${name}.so`);
}

// Paths of the stand-in media library and its variants.
const lib = {
  main: libFile('kqstandin'),
  dep: libFile('kqstandin_dep'),
  noYFlip: libFile('kqstandin_noyflip'),
  cut: (k) => libFile(`kqstandin_cut${k}`),
  missing: path.join(medialibDir, isWindows ? 'no-such-library.dll' : 'libno-such-library.so'),
};

// "[2024-3-7 9:5:2.41][zidivezer] message"
const LOG_LINE = /^\[(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\.(\d+)\]\[zidivezer\] (.*)$/s;
const RESULT_PREFIX = '@@';

function parseOutput(stdout) {
  const lines = stdout.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  const logs = [];
  const plain = [];
  const results = [];
  for (const line of lines) {
    const m = LOG_LINE.exec(line);
    if (m) logs.push(m[8]);
    else if (line.startsWith(RESULT_PREFIX)) results.push(JSON.parse(line.slice(RESULT_PREFIX.length)));
    else plain.push(line);
  }
  return { lines, logs, plain, results };
}

function readJournal(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// What the child sees before the scenario's own code.
function prelude(journalFile) {
  return `
'use strict';
const addonPath = ${JSON.stringify(addonPath)};
const kq = require(addonPath);
const lib = require(${JSON.stringify(__filename)}).lib;
const emit = (value) => console.log(${JSON.stringify(RESULT_PREFIX)} + JSON.stringify(value,
  (k, v) => (typeof v === 'bigint' ? v.toString() : v)));
const journal = () => require(${JSON.stringify(__filename)}).readJournal(${JSON.stringify(journalFile)});
// Loads and unloads of the stand-in libraries so far (the process's own exit
// unloads them again later).
const loads = () => journal().filter((e) => /^(lib|dep)\\.(load|unload)$/.test(e.fn)).map((e) => e.fn);
`;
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

// Runs `code` in a child process. `script` is the stand-in's script (an
// object); `env` adds variables. Resolves with the exit status, the output
// split into log messages (text after the prefix), plain lines and emitted
// results, and the journal of every entry point the stand-in saw.
function runScenario(code, { script, env = {}, timeout = 60000, args = [] } = {}) {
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
  const source = path.join(dir, 'scenario.js');
  fs.writeFileSync(source, prelude(journalFile) + code);
  return new Promise((resolve) => {
    startChild(process.execPath, [...args, source], { env: childEnv, timeout, maxBuffer: 256 << 20 },
      (error, stdout, stderr) => {
        const out = parseOutput(stdout);
        const result = {
          status: error ? (error.code ?? null) : 0,
          signal: error ? error.signal : null,
          killed: Boolean(error && error.killed),
          stdout,
          stderr,
          ...out,
          journal: readJournal(journalFile),
          dir,
        };
        resolve(result);
      });
  });
}

// Journal entries of one entry point.
function calls(result, fn) {
  return result.journal.filter((e) => e.fn === fn);
}

module.exports = { root, addonPath, addonFile, buildDir, lib, LOG_LINE, parseOutput, readJournal, runScenario,
  calls, tempDir, host, skipOnHost, FLOOD_PAUSE_US, FLOODS_STARVE };
