'use strict';
const { kq, lib } = require('../prelude');

kq.contextInit('', lib.main, 0, 0, '');
for (let i = 0; i < 4; i++) kq.mediaRawInit('{}', () => {});
kq.mediaConfluenceInit('{}', () => {});
setTimeout(() => process.exit(3), 20);
