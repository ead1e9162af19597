'use strict';
// process.exit while events flow.
const { kq, lib, emit } = require('../prelude');
const { create } = require('./create');

kq.contextInit('', lib.main, 0, 0, '');
create(kq, () => {
  emit('flowing');
  process.exit(0);
});
