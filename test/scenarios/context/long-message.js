'use strict';
// Device names logged as given: one far longer than a log line, one with a
// newline and trailing blanks.
const { kq, lib } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
kq.mediaAudCapStart(0, 'x'.repeat(3000), () => {});
kq.mediaAudCapStart(0, 'first\nsecond  ', () => {});
kq.contextDone();
