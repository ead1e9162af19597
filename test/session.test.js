'use strict';
// kqmedia/session against the stand-in library: the context's one-per-process
// rule, errors, release by close, dispose and garbage collection, views lent
// or copied, event order through the iterator, the streams, the layer checks
// and use from a worker. Each scenario runs in a child process.
const test = require('node:test');
const assert = require('node:assert/strict');
const { calls, host } = require('./helpers');

const { scenario, result } = require('./session-helpers');
const BAD_LAYERS = require('./scenarios/session/bad-layers');

test('open binds with the five arguments and close unbinds; a second open is refused until then', async () => {
  const r = await scenario('open-and-close');
  const second = result(r, 'second');
  assert.equal(second.code, 'ERR_KQMEDIA_CONTEXT_OPEN');
  assert.match(second.message, /already open in this process \(opened by this thread/);
  assert.match(result(r, 'outside').message, /bound by a contextInit call outside kqmedia\/session/);
  assert.deepEqual(result(r, 'loadsOpen'), ['dep.load', 'lib.load']);
  assert.deepEqual(result(r, 'loadsClosed'), ['dep.load', 'lib.load', 'lib.unload', 'dep.unload']);
  assert.equal(result(r, 'closed'), true);
  assert.equal(result(r, 'againClosed'), true);
  const inits = calls(r, 'KQContextInit');
  assert.deepEqual(inits.map((c) => [c.param, c.text]), [[7, '{"a":1}'], [0, ''], [0, '']]);
  assert.equal(calls(r, 'KQContextDone').length, 3, 'each close, and the outside contextDone, once');
});

test('a context unbound behind its back is taken over, and the old one then unbinds nothing', async () => {
  const r = await scenario('context-unbound-behind-back');
  assert.equal(result(r, 'alive'), 0, 'the new context and its instance still work');
  assert.equal(result(r, 'doneBefore'), 1, 'only the outside contextDone so far');
  assert.equal(calls(r, 'KQContextDone').length, 2);
});

test('failures throw KqMediaError with the status, the operation and the log hint', async () => {
  const r = await scenario('failure-errors', { script: { status: {
    KQMediaRawSetRGBA: [-7, 5], KQMediaRawSetJpg: -5, KQMediaRawSetPCM: -4, KQMediaRecorderSetData: [-3, 2],
    KQMediaCombineAddBackImg: -2, KQMediaCombineProc: -9, KQMediaAudCapStart: -6, KQMediaRawInit: [0, -1],
  } } });
  const bad = result(r, 'bad');
  assert.deepEqual([bad.name, bad.status, bad.operation], ['KqMediaError', -1, 'contextInit']);
  assert.match(bad.message, /logSwitch: 1.*KQMEDIA_LOG_FILE/);
  const expected = [
    ['mediaRawSetRGBA', -7], ['mediaRawSetJpg', -5], ['mediaRawSetPCM', -4], ['mediaRecoderWrite', -3],
    ['mediaConfluenceAddBackImg', -2], ['mediaConfluenceProc', -9], ['mediaAudCapStart', -6], ['mediaRawInit', 0],
  ];
  assert.deepEqual(result(r, 'rows').map((e) => [e.name, e.operation, e.status]),
    expected.map(([op, status]) => ['KqMediaError', op, status]));
  assert.match(result(r, 'rows')[7].message, /^mediaRawInit gave no instance: the library's KQMediaRawInit refused the configuration refused\. The library answered it \(log line "mediaRawInit init err…"\)/);
  assert.deepEqual(result(r, 'rows').map((e) => e.refusedBy), Array(8).fill('library'));
  assert.equal(result(r, 'ok'), 5, 'a status of 0 or more is the result');
  assert.equal(result(r, 'written'), 2);
  assert.equal(result(r, 'closedUse').code, 'ERR_KQMEDIA_CLOSED');
  assert.equal(result(r, 'closedMake').code, 'ERR_KQMEDIA_CLOSED');
});

test('close and dispose release once; the context releases what is left, each closing after its last event', async () => {
  const r = await scenario('release-once', { script: { events: [{ on: 'KQMediaRawDown', when: 'during', count: 2, text: 'raw going' }] } });
  assert.deepEqual(result(r, 'handles'), [0, 0, 0]);
  assert.equal(result(r, 'closedNow'), true);
  assert.deepEqual(result(r, 'downs'),
    ['KQMediaRawDown', 'KQMediaRecorderDown', 'KQMediaRawDown', 'KQMediaCombineDone', 'KQMediaAudCapDone']);
  const order = result(r, 'order');
  assert.deepEqual(order.filter((x) => x.startsWith('raw') || x === 'close RawPush'),
    ['raw going', 'raw going', 'close RawPush'], 'the release events come before close');
  assert.deepEqual(order.filter((x) => x.startsWith('close')).sort(),
    ['close AudioCapture', 'close Composition', 'close RawPush']);
});

// Told by the syntax itself, not by a version: Bun and Deno report a
// Node.js version of their own choosing (scenarios run on this same host).
const usingSyntax = (() => {
  try {
    new Function('{ using x = null; }');
    return true;
  } catch {
    return '`using` declarations are not in this host\'s JavaScript (Node.js has them from 24 on)';
  }
})();
test('`using` releases an instance at the end of its block, and the context at the end of its own', { skip: usingSyntax === true ? false : usingSyntax }, async () => {
  const r = await scenario('using-declarations');
  // Disposal runs in reverse order of declaration.
  assert.deepEqual(result(r, 'seen'), [false, ['KQMediaAudCapDone', 'KQMediaRawDown'], 1]);
});

test('an unreachable open instance of each kind is released on garbage collection, with a warning naming it', async () => {
  const r = await scenario('release-on-collection', { args: ['--expose-gc'], script: { events: [{ on: 'KQMediaRawInit', when: 'after', count: -1, intervalUs: 500 }] } });
  const warnings = result(r, 'warnings');
  assert.deepEqual(warnings.map(([code]) => code), Array(4).fill('KQMEDIA_GC_RELEASE'));
  assert.match(result(r, 'contextWarning')[1], /^Closing kqmedia context on garbage collection/);
  assert.equal(result(r, 'contextDone'), 1);
  const kinds = warnings.map(([, m]) => /^Closing kqmedia (.+) instance \(handle \d+\) on garbage collection/.exec(m)[1]);
  assert.deepEqual(kinds.sort(), ['audio capture', 'composition', 'raw push', 'recorder']);
  assert.deepEqual(result(r, 'downs'), ['KQMediaAudCapDone', 'KQMediaCombineDone', 'KQMediaRawDown', 'KQMediaRecorderDown']);
});

test('a loop awaiting an instance\'s events keeps it alive; once the loop stops it can be collected', async () => {
  const r = await scenario('loop-keeps-instance-alive', { args: ['--expose-gc'], script: { events: [{ on: 'KQMediaRawInit', when: 'after', count: -1, intervalUs: 20000 }] } });
  assert.equal(result(r, 'seen'), 5, 'the loop went on receiving after the collections');
  assert.equal(result(r, 'before'), 0, 'not collected while awaited');
  assert.equal(result(r, 'after'), 1, 'collected once the loop stopped');
});

test('events arrive in order through the iterator and the emitter, release events included, then the iterator ends', async () => {
  const r = await scenario('event-order', { script: { events: [
    { on: 'KQMediaRawInit', when: 'during', threads: 0, count: 3, text: 'init' },
    { on: 'KQMediaRawInit', when: 'after', count: 300, first: 1 },
    // More than one delivery batch of the addon's bridge: all must come.
    { on: 'KQMediaRawDown', when: 'during', count: 2500, first: 2 },
  ] } });
  const iterated = result(r, 'iterated');
  assert.equal(iterated.length, 3 + 300 + 2500);
  assert.deepEqual(iterated.slice(0, 3).map((e) => [e.first, e.text]), Array(3).fill([0, 'init']));
  assert.deepEqual(iterated.slice(3, 303).map((e) => [e.first, e.second]), Array.from({ length: 300 }, (_, i) => [1, i]));
  assert.deepEqual(iterated.slice(303).map((e) => [e.first, e.second]), Array.from({ length: 2500 }, (_, i) => [2, i]));
  assert.deepEqual(result(r, 'emitted'), iterated.map((e) => e.text));
  assert.deepEqual(result(r, 'lateSeen'), iterated.slice(2).map((e) => e.text));
  assert.deepEqual(result(r, 'ended'), [{ done: true }, { done: true }]);
  assert.deepEqual(result(r, 'firstThree'), [0, 1, 2]);
});

test('views covering their whole ArrayBuffer are lent in place; other views are copied to their exact size', async () => {
  const r = await scenario('views-lent-or-copied', { script: { readHead: true, writeBack: { KQMediaRawSetJpg: { offset: 0, hex: 'eeee' } } } });
  const out = result(r, 'out');
  assert.equal(out.bigBuffer.length, 16384);
  const inPlace = ['arrayBuffer', 'uint8', 'float64', 'dataView', 'bigBuffer'];
  const copied = ['subarray', 'offsetDataView', 'shared'];
  // Node.js and Deno take small Buffers from a pool; Bun gives each its own
  // ArrayBuffer, which is then lent in place.
  assert.equal(out.pooledBuffer.whole, host === 'bun');
  (out.pooledBuffer.whole ? inPlace : copied).push('pooledBuffer');
  for (const name of inPlace) {
    const c = out[name];
    assert.equal(c.after, `eeee${c.before.slice(4)}`, `${name}: lent in place, the library's write shows`);
  }
  for (const name of copied) {
    const c = out[name];
    assert.equal(c.after, c.before, `${name}: copied, the caller's bytes are untouched`);
    assert.equal(c.head, c.before, `${name}: the library saw exactly the view's bytes`);
    assert.equal(c.length, 16, `${name}: lent its exact length`);
  }
  assert.equal(result(r, 'neighbours'), Buffer.from(Array.from({ length: 64 }, (_, i) => i)).toString('hex'));
  assert.deepEqual(result(r, 'repeated'), ['3031', '5a5a']);
});

test('read() into a copied view fills the view and leaves its neighbours alone', async () => {
  const r = await scenario('read-into-copied-view', { script: { capFormat: { bits: 24, samplerate: 44100, channels: 1 }, readValues: { second: '123456789' },
    writeBack: { KQMediaAudCapRead: { fill: 171 } } } });
  assert.deepEqual(result(r, 'format'), { bits: 24, samplerate: 44100, channels: 1 });
  assert.deepEqual(result(r, 'devices'), ['Mic A', 'Mic B']);
  assert.deepEqual(result(r, 'whole'), { first: 16, second: 123456789 });
  assert.deepEqual(result(r, 'view'), { first: 4, second: 123456789 });
  assert.equal(result(r, 'wholeHex'), 'abababab');
  assert.equal(result(r, 'outerHex'), `00000000${'ab'.repeat(16)}00000000`);
});

test('the capture stream delivers filled chunks at its interval and stops on abort; close ends it', async () => {
  const r = await scenario('capture-stream');
  assert.deepEqual(result(r, 'chunks'), [64, 64, 64]);
  assert.deepEqual(result(r, 'error'), { name: 'AbortError', code: 'ABORT_ERR' });
  assert.equal(result(r, 'readsLater'), result(r, 'readsAtAbort'), 'no read after the abort');
  assert.deepEqual(result(r, 'got'), [8, 8]);
  assert.equal(result(r, 'ended'), true);

  // A failing read destroys the stream with its status.
  const f = await scenario('capture-stream-failing-read', { script: { status: { KQMediaAudCapRead: [0, 0, -9] } } });
  assert.deepEqual(result(f, 'chunks'), [8, 8]);
  assert.deepEqual(result(f, 'failed'), ['KqMediaError', -9]);
});

test('the recorder stream writes every chunk in order, applies backpressure, closes at its end and fails on a negative status', async () => {
  const r = await scenario('recorder-stream', { script: { status: { KQMediaRecorderSetData: [...Array(42).fill(0), 0, -4, 0] } } });
  assert.equal(result(r, 'small'), true);
  assert.equal(result(r, 'large'), false, 'a write beyond the high-water mark asks the writer to wait');
  assert.equal(result(r, 'drained'), true);
  assert.equal(result(r, 'recClosed'), true, 'the end closed the recorder');
  const writes = calls(r, 'KQMediaRecorderSetData');
  // The journal shows the first 16 bytes of each write.
  assert.deepEqual(writes.slice(0, 42).map((w) => [w.length, w.head]).slice(0, 2),
    [[4, '01010101'], [19, Buffer.from('0123456789abcdef').toString('hex')]]);
  assert.deepEqual(writes.slice(2, 42).map((w) => w.head),
    [
      ...Array.from({ length: 40 }, (_, i) => Buffer.from([i, i, i]).toString('hex'))]);
  assert.deepEqual(writes.slice(42).map((w) => w.head), ['61', '62'], 'nothing written after the failure');
  assert.deepEqual(result(r, 'error'), ['KqMediaError', -4, 'mediaRecoderWrite']);
  assert.equal(result(r, 'failingClosed'), true);
  assert.equal(calls(r, 'KQMediaRecorderDown').length, 2);
});

test('layers are checked with errors that name the layer and the field; good ones reach the library whole', async () => {
  const r = await scenario('layer-checks');
  const errors = result(r, 'errors');
  BAD_LAYERS.forEach(({ label, name, message }, i) => {
    assert.equal(errors[i].name, name, label);
    assert.match(errors[i].message, new RegExp(`^${message}`), label);
  });
  assert.match(result(r, 'second').message, /^compose: layers\[1\] must be a layer \(an object\), got null/);
  assert.match(result(r, 'back').message, /^background: layer must be a layer \(an object\), got undefined/);
  assert.match(result(r, 'notArray').message, /^compose: layers must be an array of layers, got an object/);
  assert.equal(result(r, 'calls'), 0, 'no refused list reached the library');
  assert.equal(result(r, 'status'), 0);
  const [proc] = calls(r, 'KQMediaCombineProc');
  const [yuv, image] = proc.records;
  assert.deepEqual([yuv.trackStyle, yuv.scaleMode.text, yuv.yuvSpace.text, yuv.nYStride, yuv.srcWidth],
    [0, 'fit', 'BT709', 4, 4], 'defaults for what a layer leaves out');
  assert.deepEqual(yuv.planes, { pY: Buffer.from('YYYYYYYY').toString('hex'), pU: '5555', pV: '0909' });
  assert.deepEqual([image.x, image.dstHeight, image.imgName.text, image.imgValue.text], [-3, 9, 'color', '#fff']);
  assert.deepEqual(result(r, 'decoded'), ['ffd8ffe000104a464946000101', '612062ff', 'TypeError']);
});

test('a worker uses the layer; while it holds the context no other thread can open one', async () => {
  const r = await scenario('worker-holds', { script: { events: [{ on: 'KQMediaRawInit', when: 'during', threads: 0, count: 2, text: 'w' },
    { on: 'KQMediaRawDown', when: 'during', text: 'bye' }] } });
  assert.deepEqual(result(r, 'texts'), ['w', 'w', 'bye']);
  const refused = result(r, 'refused');
  assert.equal(refused.code, 'ERR_KQMEDIA_CONTEXT_OPEN');
  assert.match(refused.message, new RegExp(`by thread ${result(r, 'threadId')}\\)`));
  assert.equal(result(r, 'mainOpen'), true);
});

test('workers that open at the same moment: exactly one gets the context', async () => {
  const r = await scenario('workers-race');
  const got = result(r, 'got');
  assert.equal(got.filter((g) => g.opened).length, 1, JSON.stringify(got));
  assert.deepEqual(got.filter((g) => !g.opened).map((g) => g.code), Array(7).fill('ERR_KQMEDIA_CONTEXT_OPEN'));
  assert.equal(result(r, 'inits'), 1, 'the library was initialised once');
  assert.equal(result(r, 'afterwards'), true);
});
