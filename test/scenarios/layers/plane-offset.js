'use strict';
// Two planes of one buffer, one viewing it from byte 16.
const { kq, emit } = require('../prelude');
const { open, close } = require('./open');

const h = open();
const buffer = new ArrayBuffer(64);
const plane = (view) => ({ pY: view, pU: new Uint8Array(1), pV: new Uint8Array(1) });
emit(kq.mediaConfluenceProc(h, [plane(new Uint8Array(buffer, 16)), plane(new Uint8Array(buffer, 0))]));
close(h);
