'use strict';
// Ends with live instances while the library's threads are still raising
// events: contextDone, worker threads that end, the process that exits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario, calls, lib, FLOOD_PAUSE_US, skipOnHost } = require('./helpers');

// Eight library threads per instance that raise until the instance is
// released, or 5,000 events each: the events queued by the release must all
// be delivered before an environment that ends by itself can end, and with
// no end to the raising their number grows with how far the raising threads
// outrun the JavaScript thread (past the limit under qemu-user on a busy
// machine). The release comes after 50 events of each instance.
const FLOOD_EVENTS = 5000;
// Only for a child that hangs: one of these takes some 1.5 s under Wine on
// 2 cores here, 10 to 20 s under qemu-user on a busy machine.
const LIMIT_MS = process.env.KQMEDIA_UNDER_EMULATION === '1' ? 120000 : 60000;
const FLOOD = { events: [
  { on: 'KQMediaRawInit', when: 'after', threads: 8, count: FLOOD_EVENTS, intervalUs: FLOOD_PAUSE_US },
  { on: 'KQMediaRecorderInit', when: 'after', threads: 8, count: FLOOD_EVENTS, intervalUs: FLOOD_PAUSE_US },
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
  const r = await runScenario('teardown/context-done', { script: FLOOD, timeout: LIMIT_MS });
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
      const r = await runScenario('teardown/worker-ends', { params: { end: row.name }, script: FLOOD, timeout: LIMIT_MS });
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
  const r = await runScenario('teardown/process-exit', { script: FLOOD, timeout: LIMIT_MS });
  assert.deepEqual([r.status, r.signal, r.stderr], [0, null, '']);
  assert.deepEqual(r.results, ['flowing']);
});

// Whether glibc lets a C++ library leave the process again is decided by its
// unique symbols (STB_GNU_UNIQUE: template statics, statics of inline
// functions): it keeps for good an image that was the first to define one.
// The addon holds the system's libstdc++ before it loads anything, as a host
// that links it (Node.js) has it, so that libstdc++ is the first to define
// its own on every host. `leaves`: whether both images leave at contextDone
// on every host; null where that depends on what the host's executable
// itself defines (Node.js 20's exports the std instantiations of that
// variant; Node.js 22, 24 and 26, Bun and Deno do not). Wherever the loader keeps the media library, the dependency stays
// with it.
const ELF = process.platform === 'linux' ? false : 'unique symbols and /proc/self/maps are glibc\'s';
const unloadRounds = [
  { name: 'exports only its entry points', lib: lib.main, leaves: true },
  { name: 'also defines a unique symbol that libstdc++ defines too', lib: lib.sharedUnique, leaves: true, skip: ELF },
  { name: 'defines a unique symbol of its own', lib: lib.ownUnique, leaves: false, skip: ELF },
  { name: 'is linked without an export list', lib: lib.noExportList, leaves: null, skip: ELF },
  { name: 'pins itself as it loads', lib: lib.pinned, leaves: false,
    skip: process.platform !== 'win32' && 'GetModuleHandleEx\'s pin is Windows\'' },
];

const FULL_ROUND = ['dep.load', 'lib.load', 'lib.unload', 'dep.unload'];
const BOTH = process.platform === 'linux' ? { lib: true, dep: true } : null;
const NEITHER = process.platform === 'linux' ? { lib: false, dep: false } : null;

for (const row of unloadRounds) {
  test(`a C++ media library that ${row.name}: contextDone unloads it before its dependency, or keeps both`,
    { skip: row.skip }, async () => {
      const r = await runScenario('teardown/unload-rounds', { params: { dep: lib.dep, main: row.lib } });
      assert.equal(r.status, 0, r.stderr);
      const steps = r.results;
      assert.deepEqual(steps.map((s) => s.step), ['init', 'done', 'init', 'done']);
      for (const s of steps) {
        if (s.mapped) assert.ok(s.mapped.dep || !s.mapped.lib, `the dependency is mapped with the media library: ${JSON.stringify(s)}`);
        const unloads = s.loads.filter((fn) => fn.endsWith('.unload'));
        for (let i = 0; i < unloads.length; i += 2) assert.deepEqual(unloads.slice(i, i + 2), ['lib.unload', 'dep.unload']);
      }
      assert.deepEqual(steps[0], { step: 'init', status: 0, loads: ['dep.load', 'lib.load'], mapped: BOTH });
      if (row.leaves === true) {
        // Each round binds a fresh image: its load hook runs again.
        assert.deepEqual(steps.slice(1).map((s) => [s.loads, s.mapped]), [
          [FULL_ROUND, NEITHER],
          [[...FULL_ROUND, 'dep.load', 'lib.load'], BOTH],
          [[...FULL_ROUND, ...FULL_ROUND], NEITHER],
        ]);
      } else if (row.leaves === false) {
        for (const s of steps.slice(1)) assert.deepEqual([s.loads, s.mapped], [['dep.load', 'lib.load'], BOTH]);
      }
    });
}
