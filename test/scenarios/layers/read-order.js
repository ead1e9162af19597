'use strict';
// The properties read of each case, alone, then of all of them in one list
// of four (the failing one last, since nothing is read after it).
const { kq, emit } = require('../prelude');
const { open, close, attempt } = require('./open');

const cases = {
  0: () => ({ trackStyle: 0, pY: new Uint8Array(1), pU: new Uint8Array(1), pV: new Uint8Array(1) }),
  1: () => ({ trackStyle: 1 }),
  2: () => ({ trackStyle: 2 }),
  failing: () => ({ get dstWidth() { throw new Error('no'); } }),
};
const traced = (target, seen) =>
  new Proxy(target, { get(o, k, rcv) { seen.push(k); return Reflect.get(o, k, rcv); } });

const h = open();
const alone = {};
for (const [name, target] of Object.entries(cases)) {
  alone[name] = [];
  attempt(() => kq.mediaConfluenceAddBackImg(h, traced(target(), alone[name])));
}
const inList = {};
attempt(() => kq.mediaConfluenceProc(h, Object.entries(cases).map(([name, target]) =>
  traced(target(), (inList[name] = [])))));
emit([alone, inList]);
close(h);
