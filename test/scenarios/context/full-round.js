'use strict';
// A whole round with the dependency library: contextInit, then contextDone.
const { kq, lib, emit, loads } = require('../prelude');

emit([kq.contextInit(lib.dep, lib.main, 1, 42, 'ctx text'), kq.contextDone()]);
emit(loads());
