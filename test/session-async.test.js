'use strict';
// kqmedia/session's asynchronous composition against the stand-in: calls of
// one composition made one at a time, in order, on one thread of its own
// (the journal's thread numbers and scripted sleeps show it), synchronous
// calls queued behind them, planes copied so that the caller's buffers are
// free at once, events in order, errors as rejections, and a release while
// calls are in flight. In this process, except the environment's end.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { addonPath, root, lib, readJournal, tempDir, parseOutput, calls } = require('./helpers');

const kq = require(addonPath);
// The layer of the package under test, over the very addon loaded above.
const base = !addonPath.endsWith('.node') && fs.existsSync(path.join(addonPath, 'lib', 'session')) ? addonPath : root;
const indexPath = path.join(base, 'index.js');
if (!require.cache[indexPath]) {
  const Module = require('node:module');
  const m = new Module(indexPath);
  Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
  require.cache[indexPath] = m;
}
const { open, KqMediaError } = require(path.join(base, 'lib', 'session'));

// A context on the stand-in with this script and a journal of its own.
function openWith(script) {
  const journalFile = path.join(tempDir(), 'journal.jsonl');
  process.env.KQSTANDIN_JOURNAL = journalFile;
  process.env.KQSTANDIN_SCRIPT_JSON = JSON.stringify({ threadIds: true, ...script });
  delete process.env.KQSTANDIN_SCRIPT;
  const context = open({ libPath: lib.main });
  return { context, journal: () => readJournal(journalFile) };
}

// A 4×2 YUV layer whose planes hold `fill`, at x.
function layer(x, fill = 0x10) {
  return {
    x, srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2,
    pY: Buffer.alloc(8, fill), pU: new Uint8Array(2).fill(fill + 1), pV: new Uint8Array(2).fill(fill + 2),
  };
}

const COMPOSITION_CALLS = new Set(['KQMediaCombineProc', 'KQMediaCombineGetJpg', 'KQMediaCombineAddBackImg',
  'KQMediaCombineDone', 'sleep.end']);

// The composition's calls in journal order, as "fn x" (the first record's x
// for a compose), each with the thread that made it.
function callLines(journal) {
  return journal.filter((e) => COMPOSITION_CALLS.has(e.fn)).map((e) => ({
    what: e.fn === 'KQMediaCombineProc' ? `Proc ${e.records[0].x}` : e.fn === 'sleep.end' ? `end ${e.call}` : e.fn,
    thread: e.thread,
  }));
}

async function waitFor(predicate) {
  for (let i = 0; i < 500 && !predicate(); i++) await new Promise((r) => setTimeout(r, 5));
  assert.ok(predicate(), 'timed out');
}

test('calls run on the composition\'s own thread one at a time, in call order, synchronous ones queued behind', async () => {
  const { context, journal } = openWith({ sleepMs: { KQMediaCombineProc: 15, KQMediaCombineGetJpg: 15 } });
  const c = context.composition('{}');
  const order = [];
  const track = (p, name) => p.then((v) => { order.push(name); return v; });
  const first = track(c.composeAsync([layer(0)]), 'compose 0');
  const second = track(c.composeAsync([layer(1)]), 'compose 1');
  const picture = track(c.pictureAsync(), 'picture');
  // Made while three calls are queued: it waits its turn behind them.
  const syncStatus = c.compose([layer(2)]);
  const render = track(c.renderAsync([layer(3)]), 'render 3');
  assert.deepEqual(await Promise.all([first, second]), [0, 0]);
  assert.equal(await picture, 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==');
  assert.equal(syncStatus, 0);
  assert.deepEqual(await render, Buffer.from('/9j/4AAQSkZJRgABAQ==', 'base64'));
  assert.deepEqual(order, ['compose 0', 'compose 1', 'picture', 'render 3']);
  c.close();
  context.close();

  const lines = callLines(journal());
  assert.deepEqual(lines.map((l) => l.what), [
    'Proc 0', 'end KQMediaCombineProc', 'Proc 1', 'end KQMediaCombineProc',
    'KQMediaCombineGetJpg', 'end KQMediaCombineGetJpg', 'Proc 2', 'end KQMediaCombineProc',
    'Proc 3', 'end KQMediaCombineProc', 'KQMediaCombineGetJpg', 'end KQMediaCombineGetJpg',
    'KQMediaCombineDone',
  ], 'each call ends before the next begins, in the order made; the release last');
  const jsThread = journal().find((e) => e.fn === 'KQMediaCombineInit').thread;
  const threads = new Set(lines.map((l) => l.thread));
  assert.equal(threads.size, 1, 'one thread for every call, the release included');
  assert.ok(!threads.has(jsThread), 'not the JavaScript thread');
});

test('a composition without asynchronous calls is driven from the JavaScript thread as before', async () => {
  const { context, journal } = openWith({});
  const c = context.composition('{}');
  c.compose([layer(0)]);
  c.picture();
  c.close();
  context.close();
  const threads = new Set(journal().filter((e) => e.fn.startsWith('KQMediaCombine')).map((e) => e.thread));
  assert.equal(threads.size, 1);
});

test('the caller\'s planes are copied when the call is made: reused, detached or dropped right after, the library reads the bytes given', async () => {
  const { context, journal } = openWith({ sleepMs: { KQMediaCombineProc: 30 } });
  const c = context.composition('{}');
  // The first call keeps the thread busy while the second one's planes change.
  const busy = c.composeAsync([layer(0)]);
  const given = layer(1, 0x40);
  const pending = c.composeAsync([given]);
  given.pY.fill(0x99);
  structuredClone(given.pU.buffer, { transfer: [given.pU.buffer] });
  assert.equal(given.pU.byteLength, 0, 'detached');
  given.pV = null;
  global.gc?.();
  assert.deepEqual(await Promise.all([busy, pending]), [0, 0]);
  c.close();
  context.close();
  const proc = calls({ journal: journal() }, 'KQMediaCombineProc')[1];
  assert.deepEqual(proc.records[0].planes, { pY: '4040404040404040', pU: '4141', pV: '4242' });
});

test('events still arrive in order, as \'event\' and through the iterator, while calls run off the thread', async () => {
  const count = 300;
  const { context } = openWith({
    events: [{ on: 'KQMediaCombineInit', when: 'after', count, intervalUs: 50, first: 6 }],
    sleepMs: { KQMediaCombineProc: 2 },
  });
  const c = context.composition('{}');
  const emitted = [];
  c.on('event', (first, second) => emitted.push(second));
  const iterated = (async () => {
    const seen = [];
    for await (const e of c) {
      seen.push(e.second);
      if (seen.length === count) break;
    }
    return seen;
  })();
  const frames = [];
  while (emitted.length < count) frames.push(await c.renderAsync([layer(frames.length)]));
  const expected = Array.from({ length: count }, (_, i) => i);
  assert.deepEqual(await iterated, expected);
  assert.deepEqual(emitted, expected);
  assert.ok(frames.length > 1);
  c.close();
  context.close();
});

test('errors are rejections with the synchronous methods\' errors', async () => {
  const { context } = openWith({ status: { KQMediaCombineProc: [0, -5] } });
  const c = context.composition('{}');
  const cases = [
    [() => c.composeAsync('layers'), TypeError, /composeAsync: expected an array of layers/],
    [() => c.renderAsync([{ ...layer(0), nYStride: 3 }]), RangeError, /layers\[0\]\.nYStride: 3 is below/],
    [() => c.composeAsync([{ ...layer(0), pU: undefined }]), TypeError, /layers\[0\]\.pU: expected a plane/],
  ];
  for (const [call, type, message] of cases) {
    const promise = call();
    assert.ok(promise instanceof Promise, 'no synchronous throw');
    await assert.rejects(promise, (e) => e instanceof type && message.test(e.message));
  }
  assert.equal(await c.composeAsync([layer(0)]), 0);
  await assert.rejects(c.renderAsync([layer(0)]),
    (e) => e instanceof KqMediaError && e.status === -5 && e.operation === 'mediaConfluenceProc');
  c.close();
  await assert.rejects(c.pictureAsync(), { code: 'ERR_KQMEDIA_CLOSED', message: /pictureAsync: the composition is closed/ });
  context.close();
});

test('a release during calls in flight lets the running call finish, rejects the queued ones, and releases last', async () => {
  for (const release of ['instance', 'context']) {
    const { context, journal } = openWith({ sleepMs: { KQMediaCombineProc: 40 } });
    const c = context.composition('{}');
    const closed = new Promise((resolve) => c.once('close', resolve));
    const results = [0, 1, 2].map((x) => c.renderAsync([layer(x)]).then((v) => v.length, (e) => e.code));
    await waitFor(() => calls({ journal: journal() }, 'KQMediaCombineProc').length === 1);
    if (release === 'instance') c.close();
    context.close();
    assert.deepEqual(await Promise.all(results), [13, 'ERR_KQMEDIA_CLOSED', 'ERR_KQMEDIA_CLOSED'], release);
    await closed;
    assert.deepEqual(callLines(journal()).map((l) => l.what),
      ['Proc 0', 'end KQMediaCombineProc', 'KQMediaCombineGetJpg', 'KQMediaCombineDone'], release);
  }
});

test('an environment that ends with calls in flight (a worker terminated, a process exiting) ends cleanly', async () => {
  const dir = tempDir();
  const journalFile = path.join(dir, 'journal.jsonl');
  const scenario = path.join(__dirname, 'scenarios', 'session-async', 'teardown.js');
  const env = {
    ...process.env, KQSTANDIN_JOURNAL: journalFile, KQ_TEST_ADDON: addonPath, KQ_TEST_SESSION: path.join(base, 'lib', 'session'),
    KQ_TEST_INDEX: indexPath, KQ_TEST_STANDIN: lib.main,
    KQSTANDIN_SCRIPT_JSON: JSON.stringify({ threadIds: true, sleepMs: { KQMediaCombineProc: 20 } }),
  };
  delete env.KQSTANDIN_SCRIPT;
  const r = await new Promise((resolve) => {
    execFile(process.execPath, [scenario], { env, timeout: 60000 }, (error, stdout, stderr) =>
      resolve({ status: error ? error.code : 0, stderr, ...parseOutput(stdout) }));
  });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [{ workerEnded: true, queuedBefore: 3 }, { exiting: true }]);
  const journal = readJournal(journalFile);
  assert.equal(calls({ journal }, 'KQMediaCombineDone').length, 1, 'the worker\'s composition released with it');
  // At exit the call inside the library finishes, and no new one starts.
  const lines = callLines(journal).map((l) => l.what);
  const procs = lines.flatMap((what, i) => (what.startsWith('Proc') ? [i] : []));
  assert.ok(procs.length >= 2, JSON.stringify(lines));
  for (const i of procs) assert.equal(lines[i + 1], 'end KQMediaCombineProc', JSON.stringify(lines));
});
