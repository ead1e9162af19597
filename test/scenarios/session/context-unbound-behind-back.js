'use strict';
// A context unbound behind its back is taken over, and the old one then
// unbinds nothing
const { kq, lib, emit, journal, open, run } = require('./prelude');

run(async () => {
  const old = open({ libPath: lib.main });
  kq.contextDone();
  const taken = open({ libPath: lib.main, contextParam: 2 });
  const raw = taken.rawPush('x');
  old.close();
  emit({ alive: raw.pushJpeg(new ArrayBuffer(4)), doneBefore: journal().filter((e) => e.fn === 'KQContextDone').length });
  taken.close();
});
