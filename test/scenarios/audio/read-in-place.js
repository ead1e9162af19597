'use strict';
// The buffer as the callback sees it, and as it is after the call.
const { kq, emit } = require('../prelude');
const { open } = require('./open');

const { cb } = open();
const h = kq.mediaAudCapInit(cb);
const buffer = new ArrayBuffer(14);
new Uint8Array(buffer).fill(0x11);
const show = () => Buffer.from(buffer).toString('hex');
let during;
const status = kq.mediaAudCapRead(h, buffer, () => { during = show(); });
emit([status, during, show()]);
kq.contextDone();
