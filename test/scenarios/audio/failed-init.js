'use strict';
// mediaAudCapInit after what params.before names.
const { kq, emit, params } = require('../prelude');
const { open } = require('./open');

const before = {
  'there is no context any more': () => kq.contextDone(),
};

const { cb, take } = open();
if (params.before) before[params.before]();
emit('go');
emit([kq.mediaAudCapInit(cb), take()]);
kq.contextDone();
