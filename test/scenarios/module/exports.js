'use strict';
// The exports object as a program sees it: each key, its type and its name.
const { kq, emit } = require('../prelude');

emit(Object.getOwnPropertyNames(kq).map((k) => [k, typeof kq[k], kq[k].name]));
