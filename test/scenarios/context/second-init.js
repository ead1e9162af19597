'use strict';
// A second contextInit, with the log switch and dependency of its own.
const { kq, lib, emit, loads } = require('../prelude');

emit(kq.contextInit('', lib.main, 0, 0, ''));
emit(kq.contextInit(lib.dep, lib.main, 1, 0, ''));
emit(kq.contextDone());
emit(loads());
