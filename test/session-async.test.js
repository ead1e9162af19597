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
function runScenario(name, { script = {}, params, args } = {}) {
  return helpers.runScenario(`session-async/${name}`, {
    script: { threadIds: true, ...script }, params, args, env: { KQMEDIA_FRAME_SOURCE: frameSource() }, timeout: 120000,
  });
}

// A frame source of ten 2×2 frames (6 bytes each) for the YUV pushes.
let frames = null;
function frameSource() {
  if (!frames) {
    frames = require('node:path').join(helpers.tempDir(), 'frames.yuv');
    require('node:fs').writeFileSync(frames, Buffer.alloc(60, 7));
  }
  return frames;
}

// How long the call inside the library lasts when the process exits: the
// scenario exits once the call is inside, and the way out must reach the
// addon's exit guard before the call ends, which takes far longer under
// qemu-user on a busy machine.
const EXIT_CALL_MS = process.env.KQMEDIA_UNDER_EMULATION === '1' ? 3000 : 300;

// The library's exit-time code (registered anew at its second load) runs
// only after the call inside the library has returned, on each way out:
// process.exit() with no listener left, a listener's nested
// process.exit(), and an uncaught exception with no listener left.
for (const [how, status] of [['removed', 0], ['nested', 0], ['throw', 1]]) {
  test(`exit after a reload (${how}): the call inside returns before the library's exit-time code runs`, {
    skip: process.platform === 'win32' && 'Windows ends the other threads before the module\'s exit handlers run, so the call inside ends with them',
  }, async () => {
    const r = await runScenario('exit-after-reload', {
      params: { how }, script: { exitWatch: true, sleepMs: { KQMediaCombineProc: EXIT_CALL_MS } },
    });
    assert.equal(r.status, status, r.stderr);
    assert.deepEqual(r.results, [{ exiting: true }], r.stderr);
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
  // The first call is held inside until the scenario has marked the journal
  // just before the close, then 40 ms more: whatever the speed of the thread
  // that closes, the close comes while the call is inside.
  const script = { holdUntil: { KQMediaCombineProc: 'close.issued' }, sleepMs: { KQMediaCombineProc: 40 } };
  const r = await runScenario('release', { params: { release: 'context' }, script });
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
  const r = await runScenario('exit-guard', { script: { sleepMs: { KQMediaCombineProc: EXIT_CALL_MS } } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [{ exiting: true }]);
  if (skipOnHost({ bun: 'Bun\'s process.exit() runs no exit handler of the module, so the call inside the library ends with the process' })) return;
  assert.deepEqual(callLines(r.journal).map((l) => l.what), ['Proc 0', 'end KQMediaCombineProc']);
});

// The asynchronous pushes and writes, by their names in the scenarios'
// PUSHES table, with the entry point each one calls.
const PUSH_CALLS = {
  rgba: 'KQMediaRawSetRGBA', jpeg: 'KQMediaRawSetJpg', yuv: 'KQMediaRawSetYUV', pcm: 'KQMediaRawSetPCM',
  write: 'KQMediaRecorderSetData',
};
const PUSH_SLEEPS = Object.fromEntries(Object.values(PUSH_CALLS).map((fn) => [fn, 15]));
// Which call of the table a journal line is: its pass, or a write's length, less 10.
// The bytes that a journal line of a push or write says the library was given.
const BYTES_GIVEN = {
  rgba: (e) => 4 * e.a * e.b, jpeg: (e) => e.a, pcm: (e) => Number(e.units) * 4, write: (e) => e.length,
};
const callNumber = (e) => (e.fn === 'KQMediaRecorderSetData' ? e.length : Number(e.pass)) - 10;

test('pushes and writes run on the instance\'s own thread one at a time, in call order, synchronous ones queued behind', async () => {
  const r = await runScenario('push-order', { script: { sleepMs: PUSH_SLEEPS } });
  const out = finished(r);
  const init = calls(r, 'KQMediaRawInit')[0];
  for (const [name, fn] of Object.entries(PUSH_CALLS)) {
    assert.deepEqual(out[name], { statuses: [0, 0, 0, 0], syncStatus: 0, order: [0, 1, 2, 4] }, name);
    const lines = calls(r, fn);
    assert.deepEqual(lines.map(callNumber), [0, 1, 2, 3, 4], `${name}: the library saw the calls in call order`);
    if (BYTES_GIVEN[name]) {
      assert.deepEqual(lines.map(BYTES_GIVEN[name]), name === 'write' ? [10, 11, 12, 13, 14] : Array(5).fill(16), `${name}: every byte given`);
    }
    const threads = new Set(lines.map((l) => l.thread));
    assert.equal(threads.size, 1, `${name}: one thread for every call`);
    assert.ok(!threads.has(init.thread), `${name}: not the JavaScript thread`);
    // Each call ends before the next begins.
    const mine = r.journal.filter((e) => e.fn === fn || (e.fn === 'sleep.end' && e.call === fn)).map((e) => e.fn);
    assert.deepEqual(mine, lines.flatMap(() => [fn, 'sleep.end']), name);
  }
});

test('pushes and writes reject with the synchronous calls\' errors, and a refused call neither reaches the library nor takes the buffer', async () => {
  const r = await runScenario('push-errors', {
    script: { status: { KQMediaRawSetRGBA: -5, KQMediaRawSetJpg: -6, KQMediaRawSetPCM: -7, KQMediaRecorderSetData: -8 } },
  });
  const { results } = finished(r);
  const cases = [
    ['rgbaData', 'TypeError', /^pushRgbaAsync: data must be an ArrayBuffer/],
    ['rgbaDetached', 'TypeError', /^pushRgbaAsync: data must be .* with its memory, got a detached one/],
    ['writeDetached', 'TypeError', /^writeAsync: data must be .* with its memory, got a detached one/],
    ['rgbaPastData', 'RangeError', /^pushRgbaAsync: a 2 × 2 picture with a stride of 8 spans 16 bytes, past the 8 bytes/],
    ['rgbaWidth', 'RangeError', /^pushRgbaAsync: width must be an integer/],
    ['jpegPass', 'TypeError', /^pushJpegAsync: pass must be an integer/],
    ['yuvFrame', 'TypeError', /^pushYuvAsync: frame must be an object/],
    ['yuvArea', 'RangeError', /^pushYuvAsync: a 65536 × 65536 frame is larger than the addon reads/],
    ['pcmUnits', 'RangeError', /^pushPcmAsync: data has 6 bytes; the library takes whole 4-byte units/],
    ['pcmBits', 'RangeError', /^pushPcmAsync: bits must be an integer from 1/],
    ['writeLength', 'RangeError', /^writeAsync: length must be an integer from 0 to 8/],
  ];
  for (const [name, type, message] of cases) {
    assert.equal(results[name].name, type, name);
    assert.match(results[name].message, message, name);
  }
  assert.equal(results.keptBytes, 8, 'a refused call leaves the caller its buffer');
  for (const [name, operation, status] of [['rgbaRefused', 'mediaRawSetRGBA', -5], ['jpegRefused', 'mediaRawSetJpg', -6],
    ['pcmRefused', 'mediaRawSetPCM', -7], ['writeRefused', 'mediaRecoderWrite', -8]]) {
    assert.deepEqual([results[name].name, results[name].operation, results[name].status], ['KqMediaError', operation, status], name);
  }
  assert.equal(results.yuvNoFrame.refusedBy, 'addon');
  assert.match(results.yuvNoFrame.message, /frame source file .* holds no whole 100 × 100 frame/);
  assert.equal(results.closed.code, 'ERR_KQMEDIA_CLOSED');
  assert.match(results.closed.message, /^pushJpegAsync: the raw push is closed/);
  assert.match(results.writeClosed.message, /^writeAsync: the recorder is closed/);
  for (const fn of ['KQMediaRawSetRGBA', 'KQMediaRawSetJpg', 'KQMediaRawSetPCM', 'KQMediaRecorderSetData']) {
    assert.equal(calls(r, fn).length, 1, `only the call the library refused reached ${fn}`);
  }
});

test('close() with pushes or writes in flight waits for them and refuses new ones; the context\'s close and a collection let the running call finish and reject the queued ones', async () => {
  for (const [kind, fn] of Object.entries(PUSH_CALLS)) {
    const done = fn === 'KQMediaRecorderSetData' ? 'KQMediaRecorderDown' : 'KQMediaRawDown';
    const order = (r) => r.journal.filter((e) => e.fn === fn || e.fn === done).map((e) => (e.fn === fn ? callNumber(e) : 'done'));
    const script = { sleepMs: { [fn]: 40 } };
    const closing = finished(await runScenario('push-release', { params: { kind, release: 'instance' }, script }));
    assert.deepEqual(closing.results, [0, 0, 0], kind);
    assert.deepEqual([closing.closedAtOnce, closing.late, closing.lateSync, closing.sameClose],
      [true, 'ERR_KQMEDIA_CLOSED', 'ERR_KQMEDIA_CLOSED', true], kind);
    const releases = skipOnHost({ bun: 'Bun\'s collector scans the stack conservatively, so it may keep an unreachable instance' })
      ? ['context'] : ['context', 'gc'];
    for (const release of releases) {
      // The release comes once the scenario has seen the first call begin (a
      // collection's, once the collector's cleanup task has run): the calls
      // are long enough that it comes while some are still queued.
      const slow = { sleepMs: { [fn]: 150 } };
      const r = await runScenario('push-release', { params: { kind, release }, script: slow, args: ['--expose-gc'] });
      const out = finished(r);
      if (release === 'gc' && !out.collected) continue;
      // The calls made before the release came (the first one, maybe the
      // next), then the release; the rest are dropped.
      const made = order(r).indexOf('done');
      assert.ok(made === 1 || made === 2, `${kind} ${release}: ${JSON.stringify(order(r))}`);
      assert.deepEqual(order(r), [...Array(made).keys(), 'done'], `${kind} ${release}: the release last`);
      assert.deepEqual(out.results, [0, 0, 0].map((v, i) => (i < made ? v : 'ERR_KQMEDIA_CLOSED')), `${kind} ${release}`);
    }
  }
});

test('an environment that ends with pushes or writes in flight (a worker terminated, a process exiting) ends cleanly', async () => {
  for (const [kind, fn] of [['rgba', 'KQMediaRawSetRGBA'], ['write', 'KQMediaRecorderSetData']]) {
    const r = await runScenario('teardown', { params: { kind }, script: { sleepMs: { [fn]: 20 } } });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [{ workerEnded: true, queuedBefore: 3 }, { exiting: true }], kind);
    const done = kind === 'write' ? 'KQMediaRecorderDown' : 'KQMediaRawDown';
    assert.equal(calls(r, done).length, 2, kind);
    // A call inside the library finishes; none starts after the release.
    const lines = r.journal.filter((e) => e.fn === fn || e.fn === 'sleep.end' || e.fn === done).map((e) => e.fn);
    for (let i = 0; i < lines.length; i++) if (lines[i] === fn) assert.equal(lines[i + 1], 'sleep.end', JSON.stringify(lines));
  }
});

test('an asynchronous push takes a whole buffer over and copies any other memory: refilled, detached, transferred or collected after the call, the library reads the bytes given', async () => {
  const r = await runScenario('push-memory', {
    script: { readHead: true, sleepMs: { KQMediaRawSetRGBA: 30, KQMediaCombineProc: 30 } }, args: ['--expose-gc'],
  });
  const out = finished(r);
  assert.deepEqual(out.statuses, [0, 0, 0, 0, 0]);
  assert.deepEqual(out.composed, [0, 0]);
  assert.deepEqual(out.taken, { caller: 0, alias: 0 }, 'the caller\'s buffer and its other views are detached');
  assert.equal(out.partsKept, true, 'part of a buffer and a SharedArrayBuffer stay the caller\'s');
  const heads = calls(r, 'KQMediaRawSetRGBA').map((e) => e.head);
  assert.deepEqual(heads, ['01', '40', '50', '60', '70', '41'].map((b) => b.repeat(16)));
  assert.ok(['01', '40'].map((b) => b.repeat(16)).includes(out.lentHeld), 'a lent frame buffer is a taken-over frame\'s memory');
  assert.deepEqual([out.lentStatus, out.lentTaken, out.fresh], [0, 0, '00'.repeat(20)]);
  const proc = calls(r, 'KQMediaCombineProc')[1];
  assert.deepEqual(proc.records[0].planes, { pY: '3030303030303030', pU: '3131', pV: '3232' });
});

test('a frame stream and a recorder stream push on the instance\'s thread in order, end by closing it, and stop at a refusal', async () => {
  const r = await runScenario('streams', {
    script: { readHead: true, sleepMs: { KQMediaRawSetRGBA: 5, KQMediaRecorderSetData: 5 }, status: { KQMediaRawSetJpg: [0, 0, -3] } },
  });
  const out = finished(r);
  assert.deepEqual([out.rawClosed, out.recClosed], [true, true]);
  const jsThread = calls(r, 'KQMediaRawInit')[0].thread;
  const rgba = calls(r, 'KQMediaRawSetRGBA');
  assert.deepEqual(rgba.map((e) => [e.head.slice(0, 2), Number(e.pass)]),
    [['00', 0], ['01', 101], ['02', 0], ['03', 103], ['04', 0], ['05', 105]]);
  const writes = calls(r, 'KQMediaRecorderSetData');
  assert.deepEqual(writes.map((e) => e.head), ['6162', '636465']);
  for (const e of [...rgba, ...writes]) assert.notEqual(e.thread, jsThread);
  assert.deepEqual(out.error, ['KqMediaError', -3, 'mediaRawSetJpg']);
  assert.equal(out.failingClosed, true);
  // The refused third frame, and at most the one in flight beside it.
  const jpeg = calls(r, 'KQMediaRawSetJpg').map((e) => e.head.slice(0, 2));
  assert.ok(jpeg.length === 3 || jpeg.length === 4, JSON.stringify(jpeg));
  assert.deepEqual(jpeg, ['20', '21', '22', '23'].slice(0, jpeg.length));
  assert.match(out.shape, /^createFrameStream: kind must be 'rgba', 'jpeg' or 'pcm', got the string "png"/);
});
