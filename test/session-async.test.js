'use strict';
// kqmedia/session's asynchronous composition against the stand-in: calls of
// one composition made one at a time, in order, on one thread of its own
// (the journal's thread numbers and scripted sleeps show it), synchronous
// calls queued behind them, planes copied so that the caller's buffers are
// free at once, events in order, errors as rejections, a release and an
// environment's end while calls are in flight. Each scenario is a file in
// scenarios/session-async/, run in a child process: the stand-in reads its
// script and journal from the environment the process starts with.
const test = require('node:test');
const assert = require('node:assert/strict');
const helpers = require('./helpers');

const { calls, skipOnHost } = helpers;

// Every scenario's stand-in numbers the thread of each journal line.
function runScenario(name, { script = {}, params } = {}) {
  return helpers.runScenario(`session-async/${name}`, { script: { threadIds: true, ...script }, params, timeout: 120000 });
}

// The library's exit-time code (registered anew at its second load) runs
// only after the call inside the library has returned, on each way out:
// process.exit() with no listener left, a listener's nested
// process.exit(), and an uncaught exception with no listener left.
for (const [how, status] of [['removed', 0], ['nested', 0], ['throw', 1]]) {
  test(`exit after a reload (${how}): the call inside returns before the library's exit-time code runs`, {
    skip: process.platform === 'win32' && 'Windows ends the other threads before the module\'s exit handlers run, so the call inside ends with them',
  }, async () => {
    const r = await runScenario('exit-after-reload', {
      params: { how }, script: { exitWatch: true, sleepMs: { KQMediaCombineProc: 300 } },
    });
    assert.equal(r.status, status, r.stderr);
    assert.deepEqual(r.results, [{ exiting: true }]);
    if (skipOnHost({ bun: 'Bun\'s process.exit() runs no exit handler of the module, so the call inside the library ends with the process' })) return;
    // (A host may release the composition on the way out too: Deno at an uncaught exception.)
    const lines = r.journal.filter((e) => (COMPOSITION_CALLS.has(e.fn) && e.fn !== 'KQMediaCombineDone') ||
      e.fn === 'lib.exit');
    assert.deepEqual(lines.map((e) => (e.fn === 'lib.exit' ? e.fn : callLines([e])[0].what)), [
      'Proc 0', 'end KQMediaCombineProc', 'lib.exit', 'Proc 1', 'end KQMediaCombineProc', 'lib.exit',
    ]);
  });
}

// The scenario ran to its end (helpers.ranToEnd); its results merged into
// one object.
function finished(r) {
  return Object.assign({}, ...helpers.ranToEnd(r).results);
}

const COMPOSITION_CALLS = new Set(['KQMediaCombineProc', 'KQMediaCombineGetJpg', 'KQMediaCombineDone', 'sleep.end']);

// A composition's calls in journal order, as "Proc x" (x of its first
// layer), "end <call>" for the end of a scripted sleep, or the entry point,
// each with the thread that made it.
function callLines(journal) {
  return journal.filter((e) => COMPOSITION_CALLS.has(e.fn)).map((e) => ({
    what: e.fn === 'KQMediaCombineProc' ? `Proc ${e.records[0].x}` : e.fn === 'sleep.end' ? `end ${e.call}` : e.fn,
    thread: e.thread,
  }));
}

const PICTURE = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==';

test('calls run on the composition\'s own thread one at a time, in call order, synchronous ones queued behind', async () => {
  const r = await runScenario('order', { script: { sleepMs: { KQMediaCombineProc: 15, KQMediaCombineGetJpg: 15 } } });
  const out = finished(r);
  assert.deepEqual(out.statuses, [0, 0]);
  assert.equal(out.syncStatus, 0);
  assert.equal(out.picture, PICTURE);
  assert.equal(out.render, PICTURE.split(',')[1], 'the data: URL decoded');
  assert.deepEqual(out.order, ['compose 0', 'compose 1', 'picture', 'render 3']);

  // The first composition is closed before the second is made (the
  // stand-in may give the second the first one's address as its handle).
  const [threaded, plain] = calls(r, 'KQMediaCombineInit');
  const second = r.journal.indexOf(plain);
  const lines = callLines(r.journal.slice(0, second));
  assert.deepEqual(lines.map((l) => l.what), [
    'Proc 0', 'end KQMediaCombineProc', 'Proc 1', 'end KQMediaCombineProc',
    'KQMediaCombineGetJpg', 'end KQMediaCombineGetJpg', 'Proc 2', 'end KQMediaCombineProc',
    'Proc 3', 'end KQMediaCombineProc', 'KQMediaCombineGetJpg', 'end KQMediaCombineGetJpg',
    'KQMediaCombineDone',
  ], 'each call ends before the next begins, in the order made; the release last');
  const threads = new Set(lines.map((l) => l.thread));
  assert.equal(threads.size, 1, 'one thread for every call, the release included');
  assert.ok(!threads.has(threaded.thread), 'not the JavaScript thread');
  const plainThreads = new Set(callLines(r.journal.slice(second)).map((l) => l.thread));
  assert.deepEqual([...plainThreads], [plain.thread], 'without asynchronous calls, all on the JavaScript thread');
});

test('the caller\'s planes are copied when the call is made: refilled, detached or dropped right after, the library reads the bytes given', async () => {
  const r = await runScenario('planes', { script: { sleepMs: { KQMediaCombineProc: 30 } } });
  const out = finished(r);
  assert.deepEqual(out.statuses, [0, 0]);
  assert.equal(out.detached, true);
  const proc = calls(r, 'KQMediaCombineProc')[1];
  assert.deepEqual(proc.records[0].planes, { pY: '4040404040404040', pU: '4141', pV: '4242' });
});

test('events still arrive in order, as \'event\' and through the iterator, while calls run off the thread', async () => {
  const count = 300;
  const r = await runScenario('events', {
    params: { count },
    script: { events: [{ on: 'KQMediaCombineInit', when: 'after', count, intervalUs: 50 }], sleepMs: { KQMediaCombineProc: 2 } },
  });
  const out = finished(r);
  const expected = Array.from({ length: count }, (_, i) => i);
  assert.deepEqual(out.emitted, expected);
  assert.deepEqual(out.iterated, expected);
});

test('errors are rejections with the synchronous methods\' errors', async () => {
  const r = await runScenario('errors', {
    script: { status: { KQMediaCombineProc: [0, 0, -5] }, picture: { text: 'file:///pictures/1.jpg' } },
  });
  const { results } = finished(r);
  const brief = (o) => ({ name: o.name, message: o.message && o.message.split(':')[0] });
  assert.deepEqual(brief(results.notArray), { name: 'TypeError', message: 'composeAsync' });
  assert.match(results.notArray.message, /layers must be an array of layers/);
  assert.equal(results.shortStride.name, 'RangeError');
  assert.match(results.shortStride.message, /^renderAsync: layers\[0\]\.nYStride must be an integer from 4/);
  assert.equal(results.missingPlane.name, 'TypeError');
  assert.match(results.missingPlane.message, /^composeAsync: layers\[0\]\.pU must be a plane/);
  assert.deepEqual(results.composed, { value: 0 });
  for (const [name, method] of [['notDataUrl', 'renderAsync'], ['jpegNotDataUrl', 'jpegAsync']]) {
    assert.equal(results[name].code, 'ERR_KQMEDIA_PICTURE', name);
    assert.match(results[name].message, new RegExp(`^${method}: the library's picture answer is not a data: URL`));
  }
  assert.deepEqual([results.refused.kqMediaError, results.refused.status, results.refused.operation],
    [true, -5, 'mediaConfluenceProc']);
  assert.equal(results.closed.code, 'ERR_KQMEDIA_CLOSED');
  assert.match(results.closed.message, /pictureAsync: the composition is closed/);
  assert.equal(calls(r, 'KQMediaCombineProc').length, 3, 'the refused calls never reached the library');
});

const JPEG_BYTES = Buffer.from(PICTURE.split(',')[1], 'base64').length;

test('close() with calls in flight waits for them, refuses new ones, then releases', async () => {
  const r = await runScenario('release', { params: { release: 'instance' }, script: { sleepMs: { KQMediaCombineProc: 30 } } });
  const out = finished(r);
  assert.deepEqual(out.results, [JPEG_BYTES, JPEG_BYTES, JPEG_BYTES]);
  assert.deepEqual([out.closedAtOnce, out.late, out.sameClose], [true, 'ERR_KQMEDIA_CLOSED', true]);
  assert.deepEqual(callLines(r.journal).map((l) => l.what), [
    'Proc 0', 'end KQMediaCombineProc', 'KQMediaCombineGetJpg', 'Proc 1', 'end KQMediaCombineProc',
    'KQMediaCombineGetJpg', 'Proc 2', 'end KQMediaCombineProc', 'KQMediaCombineGetJpg', 'KQMediaCombineDone',
  ]);
});

test('the context\'s close with calls in flight lets the running call finish, rejects the queued ones, releases last', async () => {
  const r = await runScenario('release', { params: { release: 'context' }, script: { sleepMs: { KQMediaCombineProc: 40 } } });
  const out = finished(r);
  assert.deepEqual(out.results, [JPEG_BYTES, 'ERR_KQMEDIA_CLOSED', 'ERR_KQMEDIA_CLOSED']);
  assert.deepEqual(callLines(r.journal).map((l) => l.what),
    ['Proc 0', 'end KQMediaCombineProc', 'KQMediaCombineGetJpg', 'KQMediaCombineDone']);
});

test('an environment that ends with calls in flight (a worker terminated, a process exiting) ends cleanly', async () => {
  const r = await runScenario('teardown', { script: { sleepMs: { KQMediaCombineProc: 20 } } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [{ workerEnded: true, queuedBefore: 3 }, { exiting: true }]);
  // The worker's composition goes with the worker, this process's with its
  // context as the process exits.
  assert.equal(calls(r, 'KQMediaCombineDone').length, 2);
  if (skipOnHost({ bun: 'Bun\'s process.exit() runs no exit handler of the module, so the call inside the library ends with the process' })) return;
  // At exit the call inside the library finishes, and no new one starts.
  const lines = callLines(r.journal).map((l) => l.what);
  const procs = lines.flatMap((what, i) => (what.startsWith('Proc') ? [i] : []));
  assert.ok(procs.length >= 2, JSON.stringify(lines));
  for (const i of procs) assert.equal(lines[i + 1], 'end KQMediaCombineProc', JSON.stringify(lines));
});

test('a process that exits with a call inside the library and nothing released lets that call finish and makes no other', {
  skip: process.platform === 'win32' && 'Windows ends the other threads before the module\'s exit handlers run, so the call inside ends with them',
}, async () => {
  const r = await runScenario('exit-guard', { script: { sleepMs: { KQMediaCombineProc: 300 } } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [{ exiting: true }]);
  if (skipOnHost({ bun: 'Bun\'s process.exit() runs no exit handler of the module, so the call inside the library ends with the process' })) return;
  assert.deepEqual(callLines(r.journal).map((l) => l.what), ['Proc 0', 'end KQMediaCombineProc']);
});
