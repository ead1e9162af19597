'use strict';
// Binding to the media library: contextInit, contextDone and the log.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario, scenarioFile, calls, lib, escapeRegExp } = require('./helpers');

const STARTUP = ['wrapper init enter', 'wrapper init end'];
// A log line's text after its "[time][tag] " prefix.
const logText = (line) => line.replace(/^\[[^\]]*\]\[zidivezer\] /, '');

test('a full round logs each step, loads the dependency first and unloads it last', async () => {
  const r = await runScenario('context/round', { params: { dep: true, param: 42, text: 'ctx text' } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results[0], [0, 0]);
  assert.deepEqual(r.plain, [...STARTUP, 'contextInit']);
  assert.deepEqual(r.logs, [
    'KQMediaContext::init enter',
    'contextDone kernal enter', 'done enter', 'KQContextDone call', 'KQContextDone call end',
    'done end', 'contextDone kernal end',
  ]);
  assert.deepEqual(r.results[1], ['dep.load', 'lib.load', 'lib.unload', 'dep.unload']);
  const [init] = calls(r, 'KQContextInit');
  assert.equal(init.param, 42);
  assert.equal(init.text, 'ctx text');
  assert.equal(calls(r, 'KQContextDone').length, 1);
});

// Each row: arguments, the lines between "KQMediaContext::init enter" and the
// end, what contextInit returns, and what the journal shows was loaded.
const failures = [
  {
    name: 'dependency library does not load',
    args: (l) => [l.missing, l.main],
    lines: (l) => [new RegExp(`^the dep path is: ${escapeRegExp(l.missing)} error load failed error:-?\\d+$`),
      'context init error -1'],
    status: -1,
    loaded: [],
  },
  {
    name: 'media library does not load (dependency stays loaded)',
    args: (l) => [l.dep, l.missing],
    lines: (l) => [new RegExp(`^the lib path is: ${escapeRegExp(l.missing)} error load failed error:-?\\d+$`),
      'context init error -1'],
    status: -1,
    loaded: ['dep.load'],
  },
  {
    name: 'an entry point is missing',
    args: (l) => ['', l.cutBefore('KQMediaRawSetJpg')],
    lines: () => ['not find functionKQMediaRawSetJpg ', 'context init error -1'],
    status: -1,
    loaded: ['lib.load'],
  },
  {
    name: 'the never-called KQMediaCombineSetYFlip is missing',
    args: (l) => ['', l.without('KQMediaCombineSetYFlip')],
    lines: () => ['not find functionKQMediaCombineSetYFlip ', 'context init error -1'],
    status: -1,
    loaded: ['lib.load'],
  },
  {
    name: 'KQContextInit returns a negative status',
    args: (l) => ['', l.main],
    script: { status: { KQContextInit: -3 } },
    lines: () => ['KQContextInit i_err -3 ', 'context init error -3'],
    status: -3,
    loaded: ['lib.load'],
  },
];

for (const row of failures) {
  test(`contextInit fails when the ${row.name}`, async () => {
    const [dep, main] = row.args(lib);
    const r = await runScenario('context/failed-init', { params: { dep, main }, script: row.script });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.results[0], row.status);
    assert.deepEqual(r.plain, STARTUP, 'no "contextInit" line after a failure');
    const expected = row.lines(lib);
    assert.equal(r.logs[0], 'KQMediaContext::init enter');
    expected.forEach((line, i) => {
      if (line instanceof RegExp) assert.match(r.logs[1 + i], line);
      else assert.equal(r.logs[1 + i], line);
    });
    // In the Failed state contextDone only releases the record.
    assert.deepEqual(r.logs.slice(1 + expected.length), ['contextDone kernal enter', 'contextDone kernal end']);
    assert.deepEqual(r.results[2], row.loaded, 'nothing a failed attempt loaded is unloaded');
    assert.equal(calls(r, 'KQContextDone').length, 0);
  });
}

test('the lines of a missing entry point and of a failed KQContextInit keep their trailing blank',
  async () => {
    const r = await runScenario('context/round', { params: { main: lib.cutBefore('KQMediaAudCapStart'), done: false } });
    assert.match(r.stdout, /\] not find functionKQMediaAudCapStart \n/);
  });

test('with the log off, a failing contextInit writes nothing at all', async () => {
  const r = await runScenario('context/log-off-failure');
  assert.deepEqual(r.lines, [...STARTUP, '@@-1']);
});

test('a second contextInit returns 0, loads nothing and keeps the first log switch', async () => {
  const r = await runScenario('context/second-init');
  assert.deepEqual(r.results.slice(0, 3), [0, 0, 0]);
  assert.deepEqual(r.plain, [...STARTUP, 'contextInit', 'contextInit']);
  assert.deepEqual(r.logs, [], 'the log stays off');
  assert.equal(calls(r, 'KQContextInit').length, 1);
  assert.deepEqual(r.results[3], ['lib.load', 'lib.unload']);
});

// Design note 13: a record left by a failed attempt binds nothing, so a
// second contextInit may not report success; contextDone clears the way.
const failedInits = [
  { name: 'a library that does not load', main: lib.missing },
  { name: 'a missing entry point', main: lib.cutBefore('KQMediaAudCapDone') },
  { name: 'a negative KQContextInit', main: lib.main, script: { status: { KQContextInit: -4 } } },
];
for (const failure of failedInits) {
  test(`after ${failure.name}, contextInit answers -1 until contextDone, then tries again`,
    async () => {
      const r = await runScenario('context/retry-after-failure',
        { params: { main: failure.main }, script: failure.script || {} });
      assert.equal(r.status, 0, r.stderr);
      assert.ok(r.results[0] < 0);
      assert.deepEqual(r.results.slice(1), ['retry', -1, 'done', 0, true]);
      const retry = r.lines.slice(r.lines.indexOf('@@"retry"') + 1, r.lines.indexOf('@@"done"'))
        .filter((line) => !line.startsWith('@@'));
      assert.deepEqual(retry.map(logText), ['context init error -1'], 'one line, no "contextInit"');
      assert.deepEqual(r.plain, [...STARTUP, 'contextInit'], 'only the clean retry says contextInit');
      assert.equal(calls(r, 'KQContextInit').length, failure.script ? 2 : 1);
    });
}

test('a positive KQContextInit status is returned and the context is ready', async () => {
  const r = await runScenario('context/round', { script: { status: { KQContextInit: 5 } } });
  assert.deepEqual(r.results[0], [5, 0]);
  assert.deepEqual(r.plain, [...STARTUP, 'contextInit']);
  assert.equal(calls(r, 'KQContextDone').length, 1);
});

test('a context value left unfilled skips KQContextDone but still unloads both libraries',
  async () => {
    const r = await runScenario('context/unfilled-context', { script: { contextValue: null } });
    assert.equal(calls(r, 'KQContextDone').length, 0);
    assert.deepEqual(r.logs, ['KQMediaContext::init enter', 'contextDone kernal enter', 'done enter',
      'done end', 'contextDone kernal end']);
    assert.deepEqual(r.results[0], ['dep.load', 'lib.load', 'lib.unload', 'dep.unload']);
  });

test('contextDone without a context changes nothing; the log switch outlives contextDone',
  async () => {
    const r = await runScenario('context/done-twice');
    assert.deepEqual(r.results, [0, 0]);
    assert.deepEqual(r.logs.slice(7), [
      'contextDone kernal enter', 'contextDone kernal end',
      'mediabase init end', 'm_context empty error', 'mediaRecoderInit init err-1', 'mediabase done end',
    ]);
  });

test('arguments of the wrong kind read as empty or 0, every step still runs, and the call throws',
  async () => {
    const r = await runScenario('context/wrong-kinds');
    assert.deepEqual(r.results, [true]);
    assert.deepEqual(r.plain, [...STARTUP, 'contextInit']);
    const [init] = calls(r, 'KQContextInit');
    assert.equal(init.param, 0);
    assert.equal(calls(r, 'KQContextDone').length, 1, 'the context became ready');
  });

test('a log switch and parameter given as numeric strings read as 0, not converted', async () => {
  const r = await runScenario('context/numeric-strings');
  assert.deepEqual(r.results, [[true, 'A number was expected']]);
  assert.deepEqual(r.logs, [], 'the log stays off');
  assert.equal(calls(r, 'KQContextInit')[0].param, 0);
});

test('log lines carry the local date and time without leading zeros, January as 1', async () => {
  const r = await runScenario('context/log-time');
  const [year, month, day] = r.results[0];
  const prefixed = r.lines.filter((l) => l.startsWith('['));
  assert.ok(prefixed.length >= 2);
  for (const line of prefixed) {
    const m = /^\[([^\]]*)\]\[zidivezer\] /.exec(line);
    assert.ok(m, line);
    const fields = /^(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\.(\d+)$/.exec(m[1]);
    assert.ok(fields, m[1]);
    for (const f of fields.slice(1)) assert.match(f, /^(0|[1-9]\d*)$/, `no leading zero in ${m[1]}`);
    assert.deepEqual(fields.slice(1, 4).map(Number), [year, month, day]);
    const [h, min, s, ms] = fields.slice(4).map(Number);
    assert.ok(h < 24 && min < 60 && s < 61 && ms < 1000, m[1]);
  }
});

test('a long message is cut to 1023 characters; a message with a newline keeps it', async () => {
  const r = await runScenario('context/long-message');
  const long = r.lines.find((l) => l.includes('audDevice xxx'));
  assert.equal(long.length, 1023);
  assert.match(long, /^\[[^\]]+\]\[zidivezer\] audDevice x+$/);
  assert.match(r.stdout, /\] audDevice first\nsecond {2}\n/);
});

test('no log line is lost when the reader of a piped standard output falls behind', async () => {
  // Node makes a piped standard output non-blocking; the log must wait for
  // room instead of dropping what does not fit.
  const { spawn } = require('node:child_process');
  const child = spawn(process.execPath, [scenarioFile('context/slow-reader')]);
  child.stdout.pause();
  await new Promise((r) => setTimeout(r, 1000));
  let out = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d) => { out += d; });
  child.stdout.resume();
  await new Promise((r) => child.on('close', r));
  const lines = out.split('\n');
  assert.equal(lines.filter((l) => l.endsWith('] mediaRawDone enter')).length, 20000);
  assert.equal(lines.filter((l) => l.endsWith('] handle null, error')).length, 20000);
  assert.equal(lines.at(-2).endsWith('] contextDone kernal end'), true);
});
