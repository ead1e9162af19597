'use strict';
// What only Windows has: GetLastError codes in the load-failure lines, paths
// and texts in the ANSI code page, the delayed Node-API imports bound to a
// host of any name, the PE export table, and process.env changes that the C
// runtime's own copy of the environment would miss. Skipped elsewhere.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { addonFile, lib, calls, parseOutput, readJournal, runScenario, scenarioFile, tempDir } = require('./helpers');
const { FUNCTIONS } = require('../src/contract');

const skip = process.platform !== 'win32' && 'Windows only';
const STARTUP = ['wrapper init enter', 'wrapper init end'];

// A copy of a stand-in library under another file name.
function copyAs(from, name, dir = tempDir()) {
  const file = path.join(dir, name);
  fs.copyFileSync(from, file);
  return file;
}

// Each row: what to load, and the error code that GetLastError gives.
const loadFailures = [
  { name: 'a missing dependency library', dep: () => lib.missing, main: () => lib.main, which: 'dep', code: 126 },
  { name: 'a missing media library', dep: () => '', main: () => lib.missing, which: 'lib', code: 126 },
  {
    name: 'a file that is no DLL',
    dep: () => '',
    main: () => {
      const file = path.join(tempDir(), 'text.dll');
      fs.writeFileSync(file, 'not an image\n');
      return file;
    },
    which: 'lib',
    code: 193,
  },
];

for (const row of loadFailures) {
  test(`the load-failure line of ${row.name} carries GetLastError's code ${row.code}`, { skip }, async () => {
    const [dep, main] = [row.dep(), row.main()];
    const r = await runScenario('windows/init', { params: { dep, main } });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [-1]);
    const failed = row.which === 'dep' ? dep : main;
    assert.deepEqual(r.logs, ['KQMediaContext::init enter',
      `the ${row.which} path is: ${failed} error load failed error:${row.code}`, 'context init error -1']);
  });
}

// Wine's ANSI code page is 1252: é is 0xE9 and € is 0x80 there (not in
// Latin-1); 中 and a lone surrogate (which reaches the addon as U+FFFD) have
// no place in it and become "?".
const texts = [
  { text: 'é', hex: 'e9' },
  { text: '€', hex: '80' },
  { text: '中', hex: '3f' },
  { text: 'a\uD800b', hex: '613f62' },
  { text: 'plain ascii', hex: Buffer.from('plain ascii').toString('hex') },
  { text: '', hex: '' },
];

test('the context text reaches KQContextInit in the ANSI code page', { skip }, async () => {
  const r = await runScenario('windows/context-texts', { params: { texts: texts.map((t) => t.text) } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, texts.map(() => 0));
  assert.deepEqual(calls(r, 'KQContextInit').map((e) => e.textHex), texts.map((t) => t.hex));
});

test('a library path with "é" loads: the character has a place in the code page', { skip }, async () => {
  const dir = tempDir();
  const dep = copyAs(lib.dep, 'dépendance.dll', dir);
  const main = copyAs(lib.main, 'bibliothèque.dll', dir);
  const r = await runScenario('windows/init', { params: { dep, main, round: true, loads: true } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [0, ['dep.load', 'lib.load', 'lib.unload', 'dep.unload']]);
});

// Folders named with a character outside code page 1252 and with one
// inside it, and each name's ANSI form (latin1 spells code page 1252's é).
const folders = [
  { name: '库', ansi: '?' },
  { name: 'café', ansi: 'café' },
];

for (const { name, ansi } of folders) {
  test(`the libraries, the log file and the frame source open in a folder named "${name}"; the log shows "${ansi}"`,
    { skip }, async () => {
      const dir = path.join(tempDir(), name);
      fs.mkdirSync(dir);
      const dep = copyAs(lib.dep, 'dep.dll', dir);
      const main = copyAs(lib.main, 'main.dll', dir);
      const logFile = path.join(dir, 'log.txt');
      const loaded = await runScenario('windows/init', { params: { dep, main, round: true, loads: true },
        env: { KQMEDIA_LOG_FILE: logFile } });
      assert.equal(loaded.status, 0, loaded.stderr);
      assert.deepEqual(loaded.results, [0, ['dep.load', 'lib.load', 'lib.unload', 'dep.unload']]);
      assert.match(fs.readFileSync(logFile, 'latin1'), /\[zidivezer\] KQMediaContext::init enter\r?\n/);

      // The log line of a load that fails names the path in its ANSI form.
      const missing = path.join(dir, 'missing.dll');
      const failed = await runScenario('windows/init', { params: { dep: '', main: missing },
        env: { KQMEDIA_LOG_FILE: logFile } });
      assert.deepEqual(failed.results, [-1]);
      const line = Buffer.from(`the lib path is: ${missing.replace(name, ansi)} error load failed error:126`, 'latin1');
      assert.ok(fs.readFileSync(logFile).includes(line), `no line "${line.toString('latin1')}" in the log file`);

      const frames = path.join(dir, 'frames.yuv');
      fs.writeFileSync(frames, Buffer.from('0102030405060708090a0b0c', 'hex'));
      const pushed = await runScenario('windows/late-environment', { params: { frames } });
      assert.deepEqual(pushed.results, [6]);
      assert.deepEqual(calls(pushed, 'KQMediaRawSetYUV').map((e) => e.head), ['0102030405060708090a0b0c']);
    });
}

test('the addon binds its Node-API imports to a host that is not named node.exe', { skip }, async () => {
  // A folder with no node.exe in it: without the hook the delayed imports
  // would look for one and fail, or bind to a second copy of Node.
  const dir = tempDir();
  const host = path.join(dir, 'host.exe');
  fs.copyFileSync(process.execPath, host);
  const journal = path.join(dir, 'journal.jsonl');
  const env = { ...process.env, KQSTANDIN_JOURNAL: journal };
  delete env.KQSTANDIN_SCRIPT;
  delete env.KQSTANDIN_SCRIPT_JSON;
  const { error, stdout, stderr } = await new Promise((resolve) => {
    execFile(host, [scenarioFile('windows/other-host')], { env, cwd: dir, timeout: 60000 },
      (e, out, err) => resolve({ error: e, stdout: out, stderr: err }));
  });
  assert.equal(error, null, stderr);
  const out = parseOutput(stdout);
  assert.deepEqual(out.plain.slice(0, 2), STARTUP);
  assert.deepEqual(JSON.parse(out.plain[2]), FUNCTIONS);
  assert.deepEqual(out.plain.slice(3), ['contextInit', '[0,0,0]']);
  assert.deepEqual(readJournal(journal).map((e) => e.fn),
    ['lib.load', 'KQContextInit', 'KQMediaRawInit', 'KQMediaRawDown', 'raisers.stopped', 'KQContextDone', 'lib.unload']);
});

// The names in a PE image's export table and the DLLs of its import table.
function peTables(file) {
  const b = fs.readFileSync(file);
  const pe = b.readUInt32LE(0x3c);
  assert.equal(b.toString('latin1', pe, pe + 4), 'PE\0\0');
  const sectionCount = b.readUInt16LE(pe + 6);
  const optional = pe + 24;
  assert.equal(b.readUInt16LE(optional), 0x20b, 'a 64-bit image');
  const sections = optional + b.readUInt16LE(pe + 20);
  const offset = (rva) => {
    for (let i = 0; i < sectionCount; i++) {
      const s = sections + 40 * i;
      const va = b.readUInt32LE(s + 12);
      const size = Math.max(b.readUInt32LE(s + 8), b.readUInt32LE(s + 16));
      if (rva >= va && rva < va + size) return rva - va + b.readUInt32LE(s + 20);
    }
    throw new Error(`address ${rva} lies in no section`);
  };
  const text = (rva) => {
    const at = offset(rva);
    return b.toString('latin1', at, b.indexOf(0, at));
  };
  const directory = (i) => b.readUInt32LE(optional + 112 + 8 * i);
  const exportDir = offset(directory(0));
  const names = offset(b.readUInt32LE(exportDir + 32));
  const exports = Array.from({ length: b.readUInt32LE(exportDir + 24) },
    (_, i) => text(b.readUInt32LE(names + 4 * i)));
  const imports = [];
  for (let d = offset(directory(1)); b.readUInt32LE(d + 12) !== 0; d += 20) imports.push(text(b.readUInt32LE(d + 12)));
  return { exports, imports };
}

test('the module exports only its two entry symbols and needs no MinGW runtime DLL', { skip }, () => {
  const { exports, imports } = peTables(addonFile);
  assert.deepEqual(exports.sort(), ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
  assert.ok(imports.some((dll) => /^kernel32\.dll$/i.test(dll)), imports.join());
  // node.exe is imported delayed only, so that the hook can pick the host.
  assert.deepEqual(imports.filter((dll) => /^(node\.exe|libstdc\+\+|libgcc|libwinpthread)/i.test(dll)), []);
});

test('process.env changes made at run time reach the frame source and the stand-in', { skip }, async () => {
  const dir = tempDir();
  const frames = path.join(dir, 'frames.yuv');
  fs.writeFileSync(frames, Buffer.from('0102030405060708090a0b0c', 'hex'));
  const r = await runScenario('windows/late-environment', { params: { frames } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [6]);
  assert.deepEqual(calls(r, 'KQMediaRawSetYUV').map((e) => e.head), ['0102030405060708090a0b0c']);
});
