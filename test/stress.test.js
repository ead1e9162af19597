'use strict';
// Stress and teardown: many library threads, many instances, several
// JavaScript environments, exits in the middle of it all. Every scenario is
// its own child process, bounded in count and time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario, FLOOD_PAUSE_US, skipOnHost } = require('./helpers');
const { FUNCTIONS } = require('../src/contract');

// How many instances were released before their threads had raised all
// they were to raise (the journal pairs each creation with its release).
function releasedWhileRaising(journal, events) {
  const full = Object.fromEntries(events.map((e) => [e.on, e.threads * e.count]));
  const live = new Map();
  let cut = 0;
  for (const e of journal) {
    if (e.fn in full && e.handle) live.set(e.handle, full[e.fn]);
    if (e.fn === 'raisers.stopped' && live.has(e.handle)) {
      if (e.raised < live.get(e.handle)) cut++;
      live.delete(e.handle);
    }
  }
  return cut;
}

// Under qemu-user every library thread is emulated, and sixteen of them
// raising without pause take the run past its limit.
test('16 library threads raise without pause while instances come and go and the context is rebuilt',
  { skip: process.env.KQMEDIA_UNDER_EMULATION === '1' && 'under emulation 16 raising threads outrun the 150 s limit' },
  async () => {
    // Each library thread raises at most CHURN_EVENTS events, or fewer when
    // its instance is released first: every one raised must arrive, so an
    // endless flood would make the work grow with how far the raising
    // threads outrun the JavaScript thread (tenfold on 2 cores, past any
    // limit under Wine on a slower machine). Here at most 3.2 million.
    const CHURN_EVENTS = 10000;
    const events = [['KQMediaRawInit', 6], ['KQMediaRecorderInit', 5], ['KQMediaCombineInit', 5]]
      .map(([on, threads]) => ({ on, when: 'after', threads, count: CHURN_EVENTS, intervalUs: FLOOD_PAUSE_US }));
    const r = await runScenario('stress/churn', { script: { events }, timeout: 150000 });
    assert.equal(r.status, 0, r.stderr);
    const [result] = r.results;
    assert.deepEqual(result.problems, []);
    assert.equal(result.instances, 60);
    assert.ok(result.delivered > 0);
    for (const answers of result.deadAnswers) assert.deepEqual(answers, [-1, -1]);
    console.log(`# stress: ${result.delivered} events delivered to ${result.instances} instances, `
      + `${releasedWhileRaising(r.journal, events)} of them released while their threads raised`);
  });

test('8 workers with events flowing end, some released and some terminated, and the process exits',
  async () => {
    const script = {
      events: [
        { on: 'KQMediaRawInit', when: 'after', threads: 2, count: -1, intervalUs: FLOOD_PAUSE_US },
        { on: 'KQMediaCombineInit', when: 'after', threads: 1, count: -1, intervalUs: 100 },
      ],
    };
    const r = await runScenario('stress/workers-end', { script, timeout: 60000 });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.signal, null);
    assert.deepEqual(r.results, [8]);
    assert.equal(r.stderr, '');
  });

// process.exit runs no cleanup hook, so Windows ends the raising threads
// wherever they are, the heap's lock included; a DLL's detach code that then
// frees memory makes Windows end the process, while Wine spins for ever.
test('process.exit with live instances and events in flight exits cleanly',
  { skip: process.env.KQMEDIA_UNDER_WINE === '1' && 'Wine hangs where Windows ends the process' }, async () => {
  const script = { events: [{ on: 'KQMediaRawInit', when: 'after', threads: 4, count: -1, intervalUs: FLOOD_PAUSE_US }] };
  const r = await runScenario('stress/exit-in-flight', { script });
  assert.equal(r.signal, null, r.stderr);
  assert.equal(r.status, 3);
});

test('a million events queued while JavaScript is busy for 2 s are all delivered in order',
  async () => {
    const script = { events: [{ on: 'KQMediaRawInit', when: 'after', threads: 4, count: 250000 }] };
    // Emulated (qemu-user) on a busy machine, delivering the million takes
    // longer than the minute that is plenty elsewhere.
    const timeout = process.env.KQMEDIA_UNDER_EMULATION === '1' ? 300000 : 60000;
    const r = await runScenario('stress/busy-million', { script, timeout });
    assert.equal(r.status, 0, r.stderr);
    const [result] = r.results;
    assert.deepEqual(result.errors, []);
    assert.equal(result.count, 1000000);
    assert.ok(result.queuedWhileBusy > 0, 'events were raised while JavaScript was busy');
  });

test('workers that compose lists of layers end cleanly, terminated or not', async () => {
  // Each environment keeps the layer property names for its life; they go
  // with the worker, whether it returns or is terminated mid-call.
  const r = await runScenario('stress/composing-workers', { script: { journal: false }, timeout: 60000 });
  assert.equal(r.signal, null, r.stderr);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [Array(12).fill(0)]);
});

test('workers terminated in the middle of calls that throw end without aborting the process',
  async () => {
    const r = await runScenario('stress/throwing-workers', { timeout: 60000 });
    assert.equal(r.signal, null, r.stderr);
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [24]);
  });

// A release on one thread while another thread is inside a setter of the
// same instance: the stand-in holds the setter inside the library until the
// releasing thread, which waits until the journal shows the setter there,
// has marked the journal (holdUntil), and 300 ms more (sleepMs); the
// releasing thread releases right after its mark. The release must reach the
// library only after the setter has left it. Each row: the setter (whose calls are in
// scenarios/stress/held-roles.js), the thread it runs on, the release, and
// the library's release entry points that it calls.
const HELD_SETTERS = [
  {
    setter: 'mediaRawSetRGBA', entry: 'KQMediaRawSetRGBA', setterOn: 'main',
    release: 'mediaRawDone', released: ['KQMediaRawDown'],
  },
  {
    setter: 'mediaRecoderWrite', entry: 'KQMediaRecorderSetData', setterOn: 'worker',
    release: 'mediaRecoderDone', released: ['KQMediaRecorderDown'],
  },
  {
    setter: 'mediaConfluenceProc', entry: 'KQMediaCombineProc', setterOn: 'main',
    release: 'contextDone', released: ['KQMediaCombineDone', 'KQContextDone'],
  },
  {
    setter: 'mediaAudCapRead', entry: 'KQMediaAudCapRead', setterOn: 'worker',
    release: 'contextDone', released: ['KQMediaAudCapDone', 'KQContextDone'],
  },
];

for (const row of HELD_SETTERS) {
  const releaser = row.setterOn === 'main' ? 'a worker' : 'the main thread';
  test(`${row.release} on ${releaser} waits for ${row.setter} on the other thread to leave the library`,
    async () => {
      const mine = row.setterOn === 'main' ? 'set' : 'release';
      const theirs = row.setterOn === 'main' ? 'release' : 'set';
      const script = { holdUntil: { [row.entry]: 'release.issued' }, sleepMs: { [row.entry]: 300 } };
      const r = await runScenario('stress/held-setter', { params: { setter: row.setter, mine, theirs }, script });
      assert.equal(r.signal, null, r.stderr);
      assert.equal(r.status, 0, r.stderr);
      // The setter went through to the library's answer, the release found its instance.
      assert.deepEqual(r.results, [{ set: 0, release: 0 }]);
      const watched = [row.entry, 'release.issued', 'sleep.end', ...row.released];
      const order = r.journal.filter((e) => watched.includes(e.fn)).map((e) => e.fn);
      assert.deepEqual(order, [row.entry, 'release.issued', 'sleep.end', ...row.released],
        'issued while the setter was inside, reaching the library after it left');
      assert.equal(r.journal.find((e) => e.fn === row.released[0]).found, true);
    });
}

// A worker terminated while it registers the module, attaches the object
// layer or is in the middle of a call: the process goes on and exits 0.
test('workers terminated at random moments around loading the module leave the process running',
  { skip: skipOnHost({ deno: 'a worker\'s load is not seen from the main thread within the bounds, so no termination lands during it' }) },
  async () => {
  const r = await runScenario('stress/terminate-loading', { timeout: 60000 });
  assert.equal(r.status, 0, `${r.signal ?? ''} ${r.stderr}`);
  const [result] = r.results;
  assert.ok(result.totals.during > 0, JSON.stringify(result.totals));
  assert.ok(result.totals.after > 0, JSON.stringify(result.totals));
  assert.deepEqual(result.keys, FUNCTIONS);
});
