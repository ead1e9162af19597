'use strict';
// One contextInit with the log on, of the library params.main, and nothing
// else: the lines it writes are the test's.
const { kq, params } = require('../prelude');

kq.contextInit('', params.main, 1, 0, '');
