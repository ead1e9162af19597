'use strict';
// A setter and an enumerable property on Object.prototype, then a list.
const { kq, emit } = require('../prelude');
const { open, close } = require('./open');

let sets = 0;
Object.defineProperty(Object.prototype, 'x', { set() { sets++; }, get() { return 99; },
  configurable: true });
Object.prototype.extra = 'enumerable';
const h = open();
emit(kq.mediaConfluenceProc(h, [{ x: 1, trackStyle: 2, scaleMode: 'a' }, { trackStyle: 2 }]));
emit(sets);
close(h);
