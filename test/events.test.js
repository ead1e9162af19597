'use strict';
// The event bridge: events the library raises on any thread reach the
// JavaScript callback later, intact and in order, and calls that name no
// live instance are dropped.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { runScenario, calls, host, skipOnHost, tempDir, FLOODS_STARVE } = require('./helpers');

test('events raised inside the creation call arrive only after the Init function has returned',
  async () => {
    const r = await runScenario('events/during-init', {
      script: { events: [
        { on: 'KQMediaRawInit', when: 'during', threads: 0, count: 3, text: 'raw' },
        { on: 'KQMediaRecorderInit', when: 'during', threads: 3, count: 2 },
      ] },
      timeout: 20000,
    });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.results[0], 0, 'nothing is delivered inside the Init call');
    const seen = r.results[1];
    assert.ok(seen.every((e) => e[1] === true), 'every event arrives after Init returned');
    assert.deepEqual(seen.filter((e) => e[0] === 'raw').map((e) => e.slice(2)),
      [[0, 0, 'raw'], [0, 1, 'raw'], [0, 2, 'raw']]);
    assert.deepEqual(seen.filter((e) => e[0] === 'rec').map((e) => e.slice(2)).sort(),
      [[0, 0, '0:0'], [0, 1, '0:1'], [1, 0, '1:0'], [1, 1, '1:1'], [2, 0, '2:0'], [2, 1, '2:1']]);
  });

test('events raised during the library\'s release call arrive after Done has returned, intact',
  async () => {
    const r = await runScenario('events/during-release', {
      script: { events: [
        { on: 'KQMediaRawDown', when: 'during', threads: 0, count: 2, first: -7, second: -2147483648,
          text: 'bye ✓' },
        { on: 'KQMediaRecorderDown', when: 'during', threads: 2, count: 3, text: 'rec' },
      ] },
      timeout: 20000,
    });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results[0], [0, 0]);
    assert.equal(r.results[1], 0, 'nothing is delivered inside the Done call');
    const seen = r.results[2];
    assert.ok(seen.every((e) => e[1] === true));
    assert.deepEqual(seen.filter((e) => e[0] === 'raw').map((e) => e.slice(2)),
      [[-7, -2147483648, 'bye ✓'], [-7, -2147483648, 'bye ✓']]);
    const rec = seen.filter((e) => e[0] === 'rec').map((e) => e.slice(2));
    assert.deepEqual(rec.map((e) => `${e[0]}/${e[1]}/${e[2]}`).sort(),
      ['0/0/rec', '0/1/rec', '0/2/rec', '1/0/rec', '1/1/rec', '1/2/rec']);
  });

test('numbers and texts arrive as raised: empty, cut at a NUL, absent, non-ASCII, both ends of int32',
  async () => {
    // Each raiser runs on the creating thread, in this order.
    const rows = [
      { raise: { text: '' }, want: [0, 0, ''] },
      { raise: { textHex: '61006200' }, want: [0, 0, 'a'] },
      { raise: { textHex: '00ff' }, want: [0, 0, ''] },
      { raise: { textNull: true }, want: [0, 0, ''] },
      { raise: { text: 'héllo ✓ 😀' }, want: [0, 0, 'héllo ✓ 😀'] },
      { raise: { first: -1, second: -2147483648, text: 'n' }, want: [-1, -2147483648, 'n'] },
      { raise: { first: 2147483647, second: 2147483647 }, want: [2147483647, 2147483647, '0:0'] },
    ];
    const r = await runScenario('events/values', {
      params: { count: rows.length },
      script: { events: rows.map((row) => ({ on: 'KQMediaRawInit', when: 'during', threads: 0, ...row.raise })) },
      timeout: 20000,
    });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results[0], rows.map((row) => row.want));
  });

test('calls with a null or forged user pointer, or after the release, are dropped', async () => {
  const r = await runScenario('events/forged-user', {
    script: { events: [
      { on: 'KQMediaRawInit', when: 'during', threads: 0, user: null, text: 'null user' },
      { on: 'KQMediaRawInit', when: 'during', threads: 2, user: 987654321, text: 'forged' },
      { on: 'KQMediaRawInit', when: 'during', threads: 0, user: '18446744073709551615', text: 'forged' },
      { on: 'KQMediaRawInit', when: 'during', threads: 0, text: 'control' },
      { on: 'KQMediaRawDown', when: 'afterRelease', threads: 2, count: 50, delayMs: 20, text: 'late' },
      { on: 'KQMediaRawDown', when: 'afterRelease', delayMs: 10, textNull: true },
    ] },
    timeout: 20000,
  });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.signal, null);
  assert.deepEqual(r.results[0], [['h', 'control'], ['h2', 'control']]);
  assert.equal(calls(r, 'KQMediaRawDown').length, 2);
  assert.equal(calls(r, 'KQContextDone').length, 1, 'the late threads ran out inside KQContextDone');
});

test('an instance released in its own callback gets no event raised after the library\'s release returned, ' +
  'however long its caller takes to go on', {
  skip: process.platform === 'win32' && 'the caller is held up through a named pipe, which Windows has not',
}, async () => {
  const fifo = path.join(tempDir(), 'log.fifo');
  execFileSync('mkfifo', [fifo]);
  const r = await runScenario('events/late-after-release', {
    env: { KQMEDIA_LOG_FILE: fifo },
    script: { stallLogAfterRelease: fifo, events: [
      { on: 'KQMediaRawInit', when: 'during', threads: 0, text: 'control' },
      { on: 'KQMediaRawDown', when: 'afterRelease', threads: 2, count: 20, text: 'late' },
    ] },
  });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results[0], ['control']);
});

test('8 library threads x 100,000 events: each delivered exactly once, each thread in order',
  async (t) => {
    const THREADS = 8;
    const COUNT = 100000;
    const r = await runScenario('events/many-threads', {
      params: { threads: THREADS, count: COUNT },
      script: { journal: false, events: [
        { on: 'KQMediaRawInit', when: 'after', threads: THREADS, count: COUNT, textMode: 'clock' },
      ] },
      // The limit only stops a hang; emulated threads (qemu-user) on a busy
      // machine take several times as long to raise and deliver the same.
      timeout: process.env.KQMEDIA_UNDER_EMULATION === '1' ? 120000 : 25000,
    });
    assert.equal(r.status, 0, r.stderr);
    const [summary, finalTotal] = r.results;
    assert.equal(summary.outOfOrder, 0);
    assert.deepEqual(summary.next, new Array(THREADS).fill(COUNT));
    assert.equal(finalTotal, THREADS * COUNT, 'no event is delivered twice');
    t.diagnostic(`${THREADS} x ${COUNT} events: ${summary.perSecond} events/s from first raise to last delivery`);
  });

test('a live instance holds the event loop until its Done, and frees it then', async () => {
  for (const [kind, init] of [['raw', 'mediaRawInit'], ['recorder', 'mediaRecoderInit']]) {
    const r = await runScenario('events/holds-loop', { params: { kind }, timeout: 20000 });
    assert.equal(r.status, 0, `${init}: the child ends by itself after Done; ${r.stderr}`);
    assert.deepEqual(r.results, ['held', 0], init);
  }
});

test('library threads that raise without pause leave timers and other instances running',
  { skip: skipOnHost(FLOODS_STARVE) },
  async () => {
    const r = await runScenario('events/flood-and-timer', {
      script: { journal: false, events: [
        { on: 'KQMediaRawInit', when: 'after', threads: 4, count: -1 },
        { on: 'KQMediaRecorderInit', when: 'after', threads: 1, count: 1, delayMs: 10, text: 'other' },
      ] },
      timeout: 20000,
    });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.killed, false, 'the timer fired');
    assert.deepEqual(r.results, [[true, ['other']]]);
  });

// Design note 12: a callback that throws is an uncaught exception like a
// throw in any other callback, not a warning that drops it.
const THROWING = { events: [{ on: 'KQMediaRawInit', when: 'during', threads: 0, count: 4 }] };

test('a throwing callback reaches uncaughtException with the value thrown; later events arrive',
  async () => {
    const r = await runScenario('events/throwing-callback', { script: THROWING, timeout: 20000 });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [[0, 1, ['error', 'boom', true], 2, ['value', 42], 3]]);
    assert.doesNotMatch(r.stderr, /DEP0168|N-API callback exception/);
  });

// Values with nothing of their own to report still reach the handler as
// thrown, and the instance's events go on.
const emptyThrows = [
  { value: 'undefined' },
  { value: 'null', skip: skipOnHost({ deno: 'a null thrown by a callback is not raised: Deno answers a call '
    + 'into an environment that is ending with the same pending null, which must not be raised' }) },
];
for (const row of emptyThrows) {
  test(`a callback that throws ${row.value} reaches uncaughtException with it; later events arrive`,
    { skip: row.skip }, async () => {
      const r = await runScenario('events/throwing-empty',
        { params: { value: row.value }, script: THROWING, timeout: 20000 });
      assert.equal(r.status, 0, r.stderr);
      assert.deepEqual(r.results, [[0, 1, ['uncaught', row.value], 2, 3]]);
    });
}

// One run for both tests below: how the process ends is the addon's to get
// right on every host, what it prints is each host's own.
let unhandledRun;
const unhandled = () => unhandledRun
  || (unhandledRun = runScenario('events/throwing-unhandled', { script: THROWING, timeout: 20000 }));

test('unhandled, a throwing callback ends the process', async () => {
  const r = await unhandled();
  assert.equal(r.status, 1);
  assert.equal(r.signal, null);
  assert.deepEqual(r.results, [], 'the process does not carry on');
});

// Bun and Deno print an uncaught error in formats of their own (Deno quotes
// the source line between the message and the stack).
const UNCAUGHT_REPORT = {
  node: /Error: boom from the callback\r?\n\s+at onRawEvent/,
  bun: /error: boom from the callback\r?\n\s+at onRawEvent/,
  deno: /error: Uncaught Error: boom from the callback\r?\n[^\n]*\r?\n[^\n]*\^\r?\n\s+at onRawEvent/,
}[host];

test('unhandled, a throwing callback ends the process with the error\'s stack',
  async () => {
    const r = await unhandled();
    assert.match(r.stderr, UNCAUGHT_REPORT);
  });

// Every event throws while eight library threads keep raising, so deliveries
// also meet the worker while it is being torn down; with and without a pause
// between events.
const throwingWorkers = [
  { name: 'without pause', intervalUs: 0, skip: skipOnHost(FLOODS_STARVE) },
  { name: 'with a pause between events', intervalUs: 100 },
];
for (const row of throwingWorkers) {
  test(`a worker whose callback throws reports the error as the worker's; its teardown is clean: ${row.name}`,
    { skip: row.skip }, async () => {
      const r = await runScenario('events/throwing-worker', { script: { events: [
        { on: 'KQMediaRawInit', when: 'after', threads: 8, count: -1, intervalUs: row.intervalUs }] },
        timeout: 20000 });
      assert.deepEqual([r.status, r.signal], [0, null], r.stderr);
      assert.deepEqual(r.results, [['error', 'RangeError', 'thrown in the worker'], ['exit', 1]]);
      assert.equal(calls(r, 'KQMediaRawDown').length, 1, 'the worker\'s instance is released');
    });
}
