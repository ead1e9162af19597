'use strict';
// Twenty rounds of instances of three kinds and a capture, each used once
// and released while its events are on their way; every fifth round ends
// with contextDone while they are live.
const { kq, lib, emit, journal } = require('../prelude');
const { tracker, delivered: allDelivered, raisedByHandle } = require('./tracker');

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
    // Even rounds release once each instance has had an event (and more are
    // queued), odd ones at once, while the library's threads have only just
    // begun to raise: both on a machine of any speed, where a fixed pause
    // could end before the first event or after the last.
    if (round % 2 === 0) {
      while (made.some((m) => m.t.count === 0)) await new Promise((res) => setImmediate(res));
    }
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
  // Every instance is released, so the journal holds all that was raised.
  const raisedInAll = journal().filter((e) => e.fn === 'raisers.stopped').reduce((n, e) => n + e.raised, 0);
  await allDelivered(() => all.reduce((n, m) => n + m.t.count, 0), raisedInAll);
  const raised = raisedByHandle(journal());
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
