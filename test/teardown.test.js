'use strict';
// Ends with live instances while the library's threads are still raising
// events: contextDone, worker threads that end, the process that exits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario, calls, FLOOD_PAUSE_US, skipOnHost } = require('./helpers');

// Eight library threads per instance that raise until the instance is released.
const FLOOD = { events: [
  { on: 'KQMediaRawInit', when: 'after', threads: 8, count: -1, intervalUs: FLOOD_PAUSE_US },
  { on: 'KQMediaRecorderInit', when: 'after', threads: 8, count: -1, intervalUs: FLOOD_PAUSE_US },
] };

function releasedBeforeContextDone(r) {
  const fns = r.journal.map((e) => e.fn);
  const contextDone = fns.indexOf('KQContextDone');
  for (const fn of ['KQMediaRawDown', 'KQMediaRecorderDown']) {
    const [entry] = calls(r, fn);
    assert.ok(entry && entry.found, `${fn} released the library's object: ${fns}`);
    if (contextDone >= 0) assert.ok(fns.indexOf(fn) < contextDone, `${fn} before KQContextDone: ${fns}`);
  }
  assert.deepEqual(calls(r, 'object.leaked'), []);
}

test('contextDone releases live instances first; their handles are dead afterwards', async () => {
  const r = await runScenario('teardown/context-done', { script: FLOOD, timeout: 20000 });
  assert.equal(r.status, 0, `the child ends by itself: ${r.stderr}`);
  assert.deepEqual(r.results, ['flowing', 0, [-1, -1, -1, -1]]);
  releasedBeforeContextDone(r);
  const at = (line) => r.logs.indexOf(line);
  assert.ok(at('m_KQMediaRawDown end') >= 0 && at('m_KQMediaRawDown end') < at('KQContextDone call'),
    r.logs.join('\n'));
  assert.deepEqual(r.logs.slice(-4),
    ['mediaRawDone enter', 'handle null, error', 'mediaRecorderDone enter', 'mediaRecorderDone null, error']);
});

// How a worker that holds live instances ends (the scenario does what the
// row's name says once the worker's events flow), and its exit code.
const workerEnds = [
  { name: 'calls process.exit', code: 0 },
  { name: 'is terminated', code: 1 },
  { name: 'is still running when the main thread finishes', code: null,
    skip: skipOnHost({
      bun: 'the process ends without tearing down a worker that is still running, '
        + 'so the cleanup hooks of its environment never run',
      deno: 'the process may end before a worker that is still running is torn down (here about one run '
        + 'in three), and then the cleanup hooks of its environment never run',
    }) },
  { name: 'has its instances released by contextDone and then ends by itself', code: 0 },
];

for (const row of workerEnds) {
  test(`a worker with live instances and events flowing ${row.name}: they are released`,
    { skip: row.skip }, async () => {
      const r = await runScenario('teardown/worker-ends', { params: { end: row.name }, script: FLOOD, timeout: 20000 });
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.signal, null);
      const expected = row.code === null ? ['flowing'] : ['flowing', ['exit', row.code]];
      assert.deepEqual(r.results, expected);
      releasedBeforeContextDone(r);
    });
}

// As in stress.test.js: process.exit with raising threads hangs under Wine.
test('the process that exits with live instances while events flow does not crash',
  { skip: process.env.KQMEDIA_UNDER_WINE === '1' && 'Wine hangs where Windows ends the process' }, async () => {
  const r = await runScenario('teardown/process-exit', { script: FLOOD, timeout: 20000 });
  assert.deepEqual([r.status, r.signal, r.stderr], [0, null, '']);
  assert.deepEqual(r.results, ['flowing']);
});
