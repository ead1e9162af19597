'use strict';
// An array of 65537 layers whose first element counts its reads.
const { kq, emit } = require('../prelude');
const { open, close } = require('./open');

const h = open();
let reads = 0;
const layers = [];
layers.length = 65537;
Object.defineProperty(layers, 0, { get() { reads++; return {}; } });
emit([kq.mediaConfluenceProc(h, layers), reads]);
close(h);
