'use strict';
// Stress and teardown: many library threads, many instances, several
// JavaScript environments, exits in the middle of it all. Every scenario is
// its own child process, bounded in count and time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario, FLOOD_PAUSE_US } = require('./helpers');

// Records each instance's events by library thread and checks that every
// thread's events arrive in order, without gaps or repeats.
const TRACKER = `
function tracker() {
  const perThread = new Map();
  const state = { count: 0, errors: [] };
  state.callback = (thread, seq) => {
    const next = perThread.get(thread) ?? 0;
    if (seq !== next && state.errors.length < 5) state.errors.push({ thread, seq, next });
    perThread.set(thread, seq + 1);
    state.count++;
  };
  return state;
}
async function settle(read) {
  let last = -1;
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const now = read();
    if (now === last) return;
    last = now;
  }
}
// What each instance's library object raised in all. Library handles may be
// reused once released, so creations and releases are paired in journal order.
function raisedByHandle() {
  const live = new Map();
  const raised = new Map();
  for (const e of journal()) {
    if (/Init$/.test(e.fn) && e.user) live.set(e.handle, Number(e.user));
    if (e.fn === 'raisers.stopped' && live.has(e.handle)) {
      raised.set(live.get(e.handle), e.raised);
      live.delete(e.handle);
    }
  }
  return (jsHandle) => raised.get(jsHandle);
}
`;

// Under qemu-user every library thread is emulated, and sixteen of them
// raising without pause take the run past its limit.
test('16 library threads raise without pause while instances come and go and the context is rebuilt',
  { skip: process.env.KQMEDIA_UNDER_EMULATION === '1' && 'under emulation 16 raising threads outrun the 150 s limit' },
  async () => {
    const script = {
      events: [
        { on: 'KQMediaRawInit', when: 'after', threads: 6, count: -1, intervalUs: FLOOD_PAUSE_US },
        { on: 'KQMediaRecorderInit', when: 'after', threads: 5, count: -1, intervalUs: FLOOD_PAUSE_US },
        { on: 'KQMediaCombineInit', when: 'after', threads: 5, count: -1, intervalUs: FLOOD_PAUSE_US },
      ],
    };
    const r = await runScenario(`${TRACKER}
      (async () => {
        const all = [];
        const dead = [];
        kq.contextInit('', lib.main, 0, 0, '');
        for (let round = 0; round < 20; round++) {
          const made = [];
          for (const [init, kind] of [[kq.mediaRawInit, 'raw'], [kq.mediaRecoderInit, 'rec'],
            [kq.mediaConfluenceInit, 'conf']]) {
            const t = tracker();
            const h = init('{}', t.callback);
            if (h === 0) throw new Error('init failed in round ' + round);
            made.push({ h, t, kind });
            all.push({ h, t });
          }
          const buf = new ArrayBuffer(64);
          kq.mediaRawSetJpg(made[0].h, buf, 64, round);
          kq.mediaRecoderWrite(made[1].h, buf, 64);
          kq.mediaConfluenceProc(made[2].h, [{ trackStyle: 2 }]);
          const cap = kq.mediaAudCapInit(() => {});
          kq.mediaAudCapRead(cap, buf, () => {});
          await new Promise((res) => setTimeout(res, 5));
          if (round % 5 === 4) {
            // Live instances at contextDone: released first, dead afterwards.
            kq.contextDone();
            for (const m of made) dead.push(m.h);
            dead.push(cap);
            kq.contextInit('', lib.main, 0, 0, '');
          } else {
            for (const m of made) if (kq.mediaRawDone(m.h) !== 0) throw new Error('done failed');
            kq.mediaAudCapDone(cap);
          }
        }
        kq.contextDone();
        await settle(() => all.reduce((n, m) => n + m.t.count, 0));
        const raised = raisedByHandle();
        const problems = [];
        let delivered = 0;
        for (const { h, t } of all) {
          delivered += t.count;
          if (t.errors.length) problems.push({ h, errors: t.errors });
          if (raised(h) !== t.count) problems.push({ h, raised: raised(h), delivered: t.count });
        }
        emit({ problems, delivered, instances: all.length,
          deadAnswers: dead.map((h) => [kq.mediaRawDone(h), kq.mediaAudCapDone(h)]) });
      })();
    `, { script, timeout: 150000 });
    assert.equal(r.status, 0, r.stderr);
    const [result] = r.results;
    assert.deepEqual(result.problems, []);
    assert.equal(result.instances, 60);
    assert.ok(result.delivered > 0);
    for (const answers of result.deadAnswers) assert.deepEqual(answers, [-1, -1]);
    console.log(`# stress: ${result.delivered} events delivered to ${result.instances} instances`);
  });

test('8 workers with events flowing end, some released and some terminated, and the process exits',
  async () => {
    const script = {
      events: [
        { on: 'KQMediaRawInit', when: 'after', threads: 2, count: -1, intervalUs: FLOOD_PAUSE_US },
        { on: 'KQMediaCombineInit', when: 'after', threads: 1, count: -1, intervalUs: 100 },
      ],
    };
    const r = await runScenario(`
      const { Worker } = require('node:worker_threads');
      kq.contextInit('', lib.main, 0, 0, '');
      const body = \`
        const { parentPort, workerData } = require('node:worker_threads');
        const kq = require(workerData.addon);
        let events = 0;
        const handles = [kq.mediaRawInit('{}', () => events++), kq.mediaConfluenceInit('{}', () => events++),
          kq.mediaRecoderInit('{}', () => events++), kq.mediaAudCapInit(() => {})];
        setTimeout(() => {
          if (workerData.release) {
            kq.mediaRawDone(handles[0]); kq.mediaRawDone(handles[1]); kq.mediaRawDone(handles[2]);
            kq.mediaAudCapDone(handles[3]);
          }
          parentPort.postMessage({ events, handles });
          // Unreleased instances hold the worker open; the parent ends it.
        }, 30);
      \`;
      const addon = addonPath;
      let finished = 0;
      const workers = [];
      for (let i = 0; i < 8; i++) {
        const w = new Worker(body, { eval: true, workerData: { addon, release: i % 2 === 0 } });
        workers.push(w);
        w.on('message', (m) => {
          if (m.handles.some((h) => h === 0)) console.error('init failed');
          w.terminate();
        });
        w.on('exit', () => { if (++finished === 8) { kq.contextDone(); emit(finished); } });
        w.on('error', (e) => console.error(e));
      }
    `, { script, timeout: 60000 });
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
  const r = await runScenario(`
    kq.contextInit('', lib.main, 0, 0, '');
    for (let i = 0; i < 4; i++) kq.mediaRawInit('{}', () => {});
    kq.mediaConfluenceInit('{}', () => {});
    setTimeout(() => process.exit(3), 20);
  `, { script });
  assert.equal(r.signal, null, r.stderr);
  assert.equal(r.status, 3);
});

test('a million events queued while JavaScript is busy for 2 s are all delivered in order',
  async () => {
    const script = { events: [{ on: 'KQMediaRawInit', when: 'after', threads: 4, count: 250000 }] };
    const r = await runScenario(`${TRACKER}
      (async () => {
        kq.contextInit('', lib.main, 0, 0, '');
        const t = tracker();
        const h = kq.mediaRawInit('{}', t.callback);
        const until = Date.now() + 2000;
        while (Date.now() < until);
        const queuedWhileBusy = 1000000 - t.count;
        await settle(() => t.count);
        kq.mediaRawDone(h);
        kq.contextDone();
        emit({ count: t.count, errors: t.errors, queuedWhileBusy });
      })();
    `, { script, timeout: 60000 });
    assert.equal(r.status, 0, r.stderr);
    const [result] = r.results;
    assert.deepEqual(result.errors, []);
    assert.equal(result.count, 1000000);
    assert.ok(result.queuedWhileBusy > 0, 'events were raised while JavaScript was busy');
  });

test('workers that compose lists of layers end cleanly, terminated or not', async () => {
  // Each environment keeps the layer property names for its life; they go
  // with the worker, whether it returns or is terminated mid-call.
  const r = await runScenario(`
    const { Worker } = require('node:worker_threads');
    kq.contextInit('', lib.main, 0, 0, '');
    const body = \`
      const { parentPort, workerData } = require('node:worker_threads');
      const kq = require(workerData.addon);
      const h = kq.mediaConfluenceInit('{}', () => {});
      const layers = [{ x: 1, trackStyle: 2, scaleMode: 'fit' }, { x: 2, trackStyle: 1, imgName: 'n' }];
      parentPort.postMessage(kq.mediaConfluenceProc(h, layers));
      for (let i = 0; i < (workerData.loop ? Infinity : 200); i++) kq.mediaConfluenceProc(h, layers);
      kq.mediaConfluenceDone(h);
    \`;
    const statuses = [];
    let ended = 0;
    const total = 12;
    for (let i = 0; i < total; i++) {
      const w = new Worker(body, { eval: true, workerData: { addon: addonPath, loop: i % 2 === 0 } });
      w.once('message', (status) => { statuses.push(status); if (i % 2 === 0) setTimeout(() => w.terminate(), i % 5); });
      w.on('exit', () => { if (++ended === total) { kq.contextDone(); emit(statuses); } });
    }
  `, { script: { journal: false }, timeout: 60000 });
  assert.equal(r.signal, null, r.stderr);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [Array(12).fill(0)]);
});

test('workers terminated in the middle of calls that throw end without aborting the process',
  async () => {
    const r = await runScenario(`
      const { Worker } = require('node:worker_threads');
      const body = \`
        const { parentPort, workerData } = require('node:worker_threads');
        const kq = require(workerData.addon);
        parentPort.postMessage('running');
        for (;;) {
          try { kq.mediaConfluenceGetJpg('not a handle'); } catch {}
          try { kq.mediaConfluenceProc(1, [{ x: Symbol('x') }]); } catch {}
          try { kq.contextDone(); kq.mediaAudCapStart({}, {}, 5); } catch {}
        }
      \`;
      let ended = 0;
      const total = 24;
      for (let i = 0; i < total; i++) {
        const w = new Worker(body, { eval: true, workerData: { addon: addonPath } });
        w.once('message', () => setTimeout(() => w.terminate(), i % 6));
        w.on('exit', () => { if (++ended === total) emit(ended); });
      }
    `, { timeout: 60000 });
    assert.equal(r.signal, null, r.stderr);
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [24]);
  });

// A release on one thread while another thread is inside a setter of the
// same instance: the stand-in holds the setter inside the library (sleepMs),
// the releasing thread waits until the journal shows it there, marks the
// journal and releases. The release must reach the library only after the
// setter has left it. Each row: the setter, the thread it runs on, the
// release, and the library's release entry points that it calls.
const HELD_SETTERS = [
  {
    setter: 'mediaRawSetRGBA', entry: 'KQMediaRawSetRGBA', setterOn: 'main',
    create: `kq.mediaRawInit('{}', () => {})`,
    call: 'kq.mediaRawSetRGBA(h, new ArrayBuffer(16), 2, 2, 8, 0)',
    release: 'kq.mediaRawDone(h)', released: ['KQMediaRawDown'],
  },
  {
    setter: 'mediaRecoderWrite', entry: 'KQMediaRecorderSetData', setterOn: 'worker',
    create: `kq.mediaRecoderInit('{}', () => {})`,
    call: 'kq.mediaRecoderWrite(h, new ArrayBuffer(16), 16)',
    release: 'kq.mediaRecoderDone(h)', released: ['KQMediaRecorderDown'],
  },
  {
    setter: 'mediaConfluenceProc', entry: 'KQMediaCombineProc', setterOn: 'main',
    create: `kq.mediaConfluenceInit('{}', () => {})`,
    call: `kq.mediaConfluenceProc(h, [{ trackStyle: 2, scaleMode: 'fit' }])`,
    release: 'kq.contextDone()', released: ['KQMediaCombineDone', 'KQContextDone'],
  },
  {
    setter: 'mediaAudCapRead', entry: 'KQMediaAudCapRead', setterOn: 'worker',
    create: 'kq.mediaAudCapInit(() => {})',
    call: 'kq.mediaAudCapRead(h, new ArrayBuffer(16), () => {})',
    release: 'kq.contextDone()', released: ['KQMediaAudCapDone', 'KQContextDone'],
  },
];

for (const row of HELD_SETTERS) {
  const releaser = row.setterOn === 'main' ? 'a worker' : 'the main thread';
  const what = row.release.replace(/\(.*/, '').replace('kq.', '');
  test(`${what} on ${releaser} waits for ${row.setter} on the other thread to leave the library`,
    async () => {
      const roles = `
        const fs = require('node:fs');
        const pause = new Int32Array(new SharedArrayBuffer(4));
        const roles = {
          set: (kq, h) => ${row.call},
          release(kq, h) {
            const journalFile = process.env.KQSTANDIN_JOURNAL;
            const inside = ${JSON.stringify(`"fn":"${row.entry}"`)};
            const deadline = Date.now() + 20000;
            while (!fs.readFileSync(journalFile, 'utf8').includes(inside) && Date.now() < deadline) {
              Atomics.wait(pause, 0, 0, 1);
            }
            fs.appendFileSync(journalFile, JSON.stringify({ fn: 'release.issued' }) + '\\n');
            return ${row.release};
          },
        };
      `;
      const mine = row.setterOn === 'main' ? 'set' : 'release';
      const theirs = row.setterOn === 'main' ? 'release' : 'set';
      const r = await runScenario(`${roles}
        const { Worker } = require('node:worker_threads');
        kq.contextInit('', lib.main, 0, 0, '');
        const h = ${row.create};
        const w = new Worker(${JSON.stringify(roles)} + \`
          const { parentPort, workerData } = require('node:worker_threads');
          const kq = require(workerData.addon);
          parentPort.once('message', () => parentPort.postMessage(roles[workerData.role](kq, workerData.h)));
          parentPort.postMessage('ready');
        \`, { eval: true, workerData: { addon: addonPath, h, role: ${JSON.stringify(theirs)} } });
        const answers = {};
        w.once('message', () => {
          w.postMessage('go');
          answers[${JSON.stringify(mine)}] = roles[${JSON.stringify(mine)}](kq, h);
          w.once('message', (answer) => { answers[${JSON.stringify(theirs)}] = answer; });
        });
        w.on('exit', () => { kq.contextDone(); emit(answers); });
      `, { script: { sleepMs: { [row.entry]: 300 } } });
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
