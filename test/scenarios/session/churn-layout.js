'use strict';
// The shared memory of the churn scenario and its threads: per thread, whether
// it holds the context and whether it is being terminated; the counters; the
// time spent in successful opens (ns).
const SLOTS = 512;
const HOLDING = { offset: 0, length: SLOTS };
const DYING = { offset: SLOTS * 4, length: SLOTS };
const COUNTS = { offset: SLOTS * 8, length: 8 };
const TIMES = { offset: SLOTS * 8 + 32, length: 1 };
const BYTES = TIMES.offset + 8;
// Counter slots.
const OPENS = 0;
const REFUSED = 1;
const LOST = 2;
const MOST_HOLDERS = 3;
// Set by the scenario when the churn is to end.
const STOP = 4;

module.exports = { SLOTS, HOLDING, DYING, COUNTS, TIMES, BYTES, OPENS, REFUSED, LOST, MOST_HOLDERS, STOP };
