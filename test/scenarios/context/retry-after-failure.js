'use strict';
// A failed contextInit (of params.main), a retry before contextDone, and one
// after it.
const fs = require('node:fs');
const { kq, lib, emit, params } = require('../prelude');

emit(kq.contextInit('', params.main, 1, 0, ''));
// The stand-in reads its script file at every contextInit; the retries run
// without one. (A file, not process.env: Bun's changes to process.env never
// reach the environment that the stand-in reads.)
fs.writeFileSync(process.env.KQSTANDIN_SCRIPT, '{}');
emit('retry');
emit(kq.contextInit('', lib.main, 1, 0, ''));
emit('done');
kq.contextDone();
emit(kq.contextInit('', lib.main, 1, 0, ''));
emit(kq.mediaRawInit('c', () => {}) > 0);
kq.contextDone();
