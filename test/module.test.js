'use strict';
// Loading the module: its start-up lines, its exports, its version.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { addonPath, addonFile, runScenario } = require('./helpers');

const NAMES = require('./export-names');

test('loading writes exactly the two start-up lines, even with the log off', () => {
  const out = execFileSync(process.execPath, ['-e', `require(${JSON.stringify(addonPath)})`],
    { encoding: 'utf8' });
  assert.equal(out, 'wrapper init enter\nwrapper init end\n');
});

test('the exports are exactly the twenty functions, in table order, each named as its key',
  async () => {
    const r = await runScenario(`
      emit(Object.getOwnPropertyNames(kq).map((k) => [k, typeof kq[k], kq[k].name]));
    `);
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results[0], NAMES.map((n) => [n, 'function', n]));
  });

// ELF symbols; windows.test.js reads the PE export table instead.
test('the module exports only its two entry symbols',
  { skip: process.platform === 'win32' && 'ELF only: windows.test.js checks the PE exports' }, () => {
  const out = execFileSync('nm', ['-D', '--defined-only', addonFile], { encoding: 'utf8' });
  const symbols = out.split('\n').filter(Boolean).map((l) => l.trim().split(/\s+/).pop()).sort();
  assert.deepEqual(symbols, ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});

test('missing arguments read as undefined and extra ones are ignored', async () => {
  const r = await runScenario(`
    emit([kq.contextDone(1, 2, 3), kq.mediaRawDone(), kq.mediaRecoderDone('x'),
      kq.mediaRawInit(), kq.mediaRawSetJpg(0, new ArrayBuffer(1), 1, 2, 3, 4, 5, 6, 7)]);
  `);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results[0], [0, -1, -1, 0, -1]);
});
