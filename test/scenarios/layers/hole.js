'use strict';
// A list with a hole, and a getter after it that counts its reads.
const { kq, emit } = require('../prelude');
const { open, close, attempt } = require('./open');

const h = open();
let reads = 0;
// eslint-disable-next-line no-sparse-arrays -- the hole is the point.
const layers = [{ x: 1, trackStyle: 2, scaleMode: 'fit' }, , ];
Object.defineProperty(layers, 2, { get() { reads++; return { x: 3 }; }, enumerable: true });
emit(attempt(() => kq.mediaConfluenceProc(h, layers)));
emit(reads);
close(h);
