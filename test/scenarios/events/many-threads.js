'use strict';
// params.threads library threads raising params.count events each, their
// texts the raise's clock reading.
const { kq, lib, emit, params } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
const { threads: THREADS, count: COUNT } = params;
const next = new Array(THREADS).fill(0);
let outOfOrder = 0;
let total = 0;
let firstRaise = null;
const h = kq.mediaRawInit('c', (thread, seq, raisedAt) => {
  const at = BigInt(raisedAt);
  if (firstRaise === null || at < firstRaise) firstRaise = at;
  if (next[thread] !== seq) outOfOrder++;
  next[thread] = seq + 1;
  if (++total < THREADS * COUNT) return;
  // The stand-in's clock is CLOCK_MONOTONIC, as is hrtime.
  const ns = Number(process.hrtime.bigint() - firstRaise);
  emit({ outOfOrder, next, total, perSecond: Math.round(total / (ns / 1e9)) });
  // Anything beyond the last event would show up before exit.
  setTimeout(() => {
    emit(total);
    kq.mediaRawDone(h);
    kq.contextDone();
  }, 20);
});
