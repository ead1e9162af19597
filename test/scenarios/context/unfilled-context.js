'use strict';
const { kq, lib, emit, loads } = require('../prelude');

kq.contextInit(lib.dep, lib.main, 1, 0, '');
kq.contextDone();
emit(loads());
