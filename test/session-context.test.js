'use strict';
// The one context of the process, as kqmedia/session holds it: the addon
// decides who holds it, at once and for every thread; it goes with the
// environment that opened it; and under churn with random terminations
// there is never more than one holder. A binary without the layer's entry is
// refused as the layer loads.
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const { scenario, result } = require('./session-helpers');

test('threads churning open/close, some terminated at random, never hold the context two at a time', async (t) => {
  const params = { workers: Math.max(2, Math.min(4, os.availableParallelism() - 1)), durationMs: 2500, terminates: 12,
    minOpens: 60 };
  const r = await scenario('churn', { params, timeout: 120000 });
  const figures = result(r, 'opens') !== undefined && Object.fromEntries(['opens', 'mainOpens', 'refused', 'mostHolders',
    'lost', 'usPerOpen', 'terminated', 'threads', 'binds', 'mostBound', 'longestGap', 'longestOpenMs']
    .map((k) => [k, result(r, k)]));
  t.diagnostic(JSON.stringify(figures));
  assert.deepEqual(result(r, 'errors'), []);
  assert.ok(figures.opens > 50 && figures.mainOpens > 0, `opens: ${figures.opens} in workers, ${figures.mainOpens} here`);
  assert.equal(figures.terminated, params.terminates);
  assert.equal(figures.mostHolders, 1, 'no thread saw another holder while it held the context');
  assert.equal(figures.lost, 0, 'no instance failed under its holder');
  assert.equal(figures.mostBound, 1, 'the library was never bound twice');
  assert.equal(result(r, 'boundAtEnd'), 0, 'every bind was released, terminated threads\' included');
  assert.ok(figures.binds >= figures.opens + figures.mainOpens);
  // No open() waits on another thread: the longest is this thread's own bind,
  // a few milliseconds (in the diagnostic above). The bound is no speed
  // target, only far below the 30 s that waiting on another thread's open
  // took, which a busy machine never reaches.
  assert.ok(figures.longestOpenMs < 10000, `longest open() here: ${figures.longestOpenMs} ms`);
});

for (const how of ['return', 'exit', 'throw', 'terminate']) {
  test(`a worker that holds the context and ends without closing it (${how}) takes it along`, async (t) => {
    const r = await scenario('holder-gone', { params: { how } });
    assert.equal(result(r, 'refused'), 'ERR_KQMEDIA_CONTEXT_OPEN');
    // The holder waits for a gate that opens only after this open() returned,
    // so an open() that waited on its holder could only come back by a time
    // limit of its own; the bound is far from both that and a busy machine.
    t.diagnostic(`refused after ${result(r, 'refusedMs')} ms`);
    assert.ok(result(r, 'refusedMs') < 10000, `refused after ${result(r, 'refusedMs')} ms`);
    assert.equal(result(r, 'code'), how === 'throw' || how === 'terminate' ? 1 : 0);
    assert.deepEqual(result(r, 'thrown'), how === 'throw' ? ['the worker gives up'] : []);
    assert.equal(result(r, 'pushed'), 0, 'an open here works afterwards');
    assert.deepEqual(result(r, 'released'), [1, 1], 'its instance and its context were released');
  });
}

for (const how of ['exit', 'throw']) {
  test(`a process that ends by ${how} with the context open releases its instances and the context on the way`, async () => {
    const r = await scenario('main-ends', { params: { how }, expectStatus: null });
    assert.equal(r.status, how === 'exit' ? 3 : 1, r.stderr);
    assert.equal(result(r, 'opened'), true);
    assert.deepEqual(r.journal.map((e) => e.fn).filter((fn) => /^KQ/.test(fn)),
      ['KQContextInit', 'KQMediaRawInit', 'KQMediaRawSetJpg', 'KQMediaRawDown', 'KQContextDone']);
  });
}

test('the layer over a binary without its private entry refuses to load, and says why', async () => {
  const r = await scenario('layer-without-entry', { expectStatus: null });
  assert.equal(r.status, 1, r.stderr);
  assert.match(r.stderr, /kqmedia\/session: the loaded kqmedia binary has no entry for the object layer; rebuild it/);
});
