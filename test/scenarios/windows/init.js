'use strict';
// contextInit of params.dep and params.main with the log on; then, when
// params.round says so, contextDone; and the loads so far when params.loads.
const { kq, emit, loads, params } = require('../prelude');

emit(kq.contextInit(params.dep, params.main, 1, 0, ''));
if (params.round) kq.contextDone();
if (params.loads) emit(loads());
