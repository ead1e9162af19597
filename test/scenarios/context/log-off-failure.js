'use strict';
const { kq, lib, emit } = require('../prelude');

emit(kq.contextInit(lib.missing, lib.main, 0, 0, ''));
