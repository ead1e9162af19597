'use strict';
// contextInit with the libraries the test names (params.dep, params.main),
// then contextDone.
const { kq, emit, loads, params } = require('../prelude');

emit(kq.contextInit(params.dep, params.main, 1, 0, ''));
emit(kq.contextDone());
emit(loads());
