'use strict';
// The table cut before KQMediaCombineAddBackImg: a composition can be made, but it
// cannot take layers.
const { kq, lib, emit } = require('../prelude');
const { attempt } = require('./open');

kq.contextInit('', lib.cutBefore('KQMediaCombineAddBackImg'), 1, 0, '');
const h = kq.mediaConfluenceInit('cfg', () => {});
let reads = 0;
const layer = { trackStyle: 2, get x() { reads++; return 1; } };
emit([h > 0, kq.mediaConfluenceAddBackImg(h, layer), kq.mediaConfluenceProc(h, [layer, layer]), reads]);
emit(attempt(() => kq.mediaConfluenceProc(h, [{ get x() { throw new Error('read anyway'); } }])));
kq.mediaConfluenceDone(h);
kq.contextDone();
