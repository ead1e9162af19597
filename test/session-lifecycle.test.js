'use strict';
// kqmedia/session instances live and end like Node.js's own handles: close()
// gives a promise that settles after the last event, an open instance keeps
// the process alive until it is closed or unreferenced, a closed one refuses
// every call, capture chunks own their bytes, and a composition gives its
// picture as bytes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scenario, result } = require('./session-helpers');

test('close() settles after the release events and \'close\', gives one promise, and still settles when awaited late', async () => {
  const r = await scenario('lifecycle', { script: { events: [{ on: 'KQMediaRawDown', when: 'during', count: 2, text: 'going' }] } });
  assert.deepEqual(result(r, 'order'), ['close returned', 'going', 'going', 'close event', 'close settled']);
  assert.equal(result(r, 'same'), true);
  assert.equal(result(r, 'late'), 'settled', 'awaiting the end after it came still settles');
  assert.equal(result(r, 'disposedClose'), true, '[Symbol.asyncDispose] awaited the close');
  assert.deepEqual(result(r, 'listed'), [['raw push', true], ['composition', true], ['audio capture', true]]);
  assert.equal(result(r, 'unrefd'), false);
  assert.deepEqual(result(r, 'closedEvents'), ['audio capture', 'composition', 'raw push'],
    'the context\'s close settled after every instance it released had closed');
  assert.deepEqual(result(r, 'afterClose'), [0, [false, false, false]]);
  assert.equal(result(r, 'contextSame'), true);
  assert.deepEqual(result(r, 'jpeg'), [true, 'ffd8ffe000104a464946000101'], 'the data: URL decoded');
});

// The scenario's timer does not hold the process: it reports only when
// something else keeps the process running that long.
const KINDS = ['rawPush', 'recorder', 'composition', 'audioCapture'];
test('an open instance of each kind keeps the process alive until closed; unref() lets the process end', async (t) => {
  for (const kind of KINDS) {
    await t.test(kind, async () => {
      const held = await scenario('holds-loop', { params: { kind, unref: false, checkMs: 300 } });
      assert.equal(result(held, 'hasRef'), true);
      assert.equal(result(held, 'stillRunning'), true, 'held open until closed');
      const free = await scenario('holds-loop', { params: { kind, unref: true, checkMs: 5000 } });
      assert.equal(result(free, 'hasRef'), false);
      assert.ok(!free.results.some((x) => x && x.stillRunning), 'ended without waiting for the instance');
    });
  }
  await t.test('a `for await` over an unreferenced instance\'s events, never ended', async () => {
    const free = await scenario('holds-loop', { params: { kind: 'rawPush', unref: true, iterate: true, checkMs: 5000 } });
    assert.ok(!free.results.some((x) => x && x.stillRunning));
  });
});

test('every method and stream factory of a closed instance throws ERR_KQMEDIA_CLOSED; so does a closed context', async () => {
  const r = await scenario('closed');
  const codes = result(r, 'codes');
  for (const [name, code] of Object.entries(codes)) assert.equal(code, 'ERR_KQMEDIA_CLOSED', name);
  assert.equal(Object.keys(codes).length, 13);
  assert.equal(result(r, 'iterated'), 0, 'its events end at once');
  assert.deepEqual(result(r, 'state'), [true, 0, false, true, true, 'string']);
  assert.deepEqual(result(r, 'made'), Object.fromEntries(KINDS.map((k) => [k, 'ERR_KQMEDIA_CLOSED'])));
});

test('each capture chunk owns exactly its bytes', async () => {
  const r = await scenario('capture-chunks', { script: { readValues: { first: 919 } } });
  const chunks = result(r, 'chunks');
  assert.equal(chunks.length, 15);
  for (const [length, offset, bufferBytes] of chunks) assert.deepEqual([length, offset, bufferBytes], [3676, 0, 3676]);
  assert.equal(result(r, 'bytes'), 15 * 3676);
});
