'use strict';
// mediaAudCapInit, params.count times over, with a device-list callback that
// misbehaves (params.kind `throws`: throws its own error; `not a function`:
// is none). Emits how many calls threw, and how many threw the callback's
// own error.
const { kq, lib, emit, params } = require('../prelude');

const { count, kind } = params;
const marker = new Error('from the device-list callback');
const callback = kind === 'throws' ? () => { throw marker; } : 42;

kq.contextInit('', lib.main, 0, 0, '');
let threw = 0;
let own = 0;
for (let i = 0; i < count; i++) {
  try {
    kq.mediaAudCapInit(callback);
  } catch (e) {
    threw++;
    if (e === marker) own++;
  }
}
emit({ threw, own });
kq.contextDone();
