'use strict';
// Events for a released instance, or with a user pointer of no instance,
// while a newer instance is live.
const fs = require('node:fs');
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
const seen = [];
const h = kq.mediaRawInit('c', (a, b, t) => {
  seen.push(['h', t]);
  if (t !== 'control') return;
  kq.mediaRawDone(h);
  // The stand-in's late threads for h start on this line.
  fs.appendFileSync(process.env.KQSCENARIO_JOURNAL, JSON.stringify({ fn: 'done.returned' }) + '\n');
  // Its late calls come while a newer instance is live.
  kq.mediaRawInit('c', (a2, b2, t2) => {
    seen.push(['h2', t2]);
    // Releases h2, then waits for every late call of both.
    if (t2 === 'control') kq.contextDone();
  });
});
process.on('exit', () => emit(seen));
