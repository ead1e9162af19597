'use strict';
// Hostile input: random calls with random arguments never crash the process,
// and every call returns its documented kind of value or throws.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario } = require('./helpers');

// Where the random sequence starts: fixed, so that a CI run can be replayed.
const START = 20261222;

test('20,000 random calls with arguments of every kind', async (t) => {
  const script = {
    events: [
      { on: 'KQMediaRawInit', when: 'after', threads: 1, count: 5 },
      { on: 'KQMediaCombineInit', when: 'during', threads: 1, count: 2 },
      { on: 'KQMediaRecorderDown', when: 'during', threads: 0, count: 1 },
    ],
  };
  const r = await runScenario('fuzz/run', { params: { start: START, runs: 400, callsPerRun: 60 }, script,
    timeout: 240000, env: { KQSTANDIN_JOURNAL: '' } });
  assert.equal(r.signal, null, r.stderr);
  assert.equal(r.status, 0, r.stderr);
  const [{ calls, threw, created, error }] = r.results;
  assert.equal(error, undefined);
  assert.ok(calls >= 20000, `made ${calls} calls`);
  assert.ok(created > 1000, `created ${created} instances`);
  t.diagnostic(`${calls} calls, ${threw} threw, ${created} instances created`);
});

test('a starting point replays: the same calls get the same answers, and nothing draws from Math.random',
  async () => {
    const options = { params: { start: START, runs: 40, callsPerRun: 25, trace: true },
      script: { events: [{ on: 'KQMediaRawInit', when: 'after', threads: 1, count: 5 }] },
      env: { KQSTANDIN_JOURNAL: '' } };
    const [first, second] = await Promise.all([runScenario('fuzz/run', options), runScenario('fuzz/run', options)]);
    for (const r of [first, second]) {
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.results[0].error, undefined);
    }
    assert.ok(first.results[0].trace.length >= 40 * 25);
    assert.deepEqual(first.results[0].trace, second.results[0].trace);
  });
