'use strict';
// A throwing callback and no handler for it.
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
kq.mediaRawInit('c', function onRawEvent() { throw new Error('boom from the callback'); });
setTimeout(() => emit('carried on'), 2000);
