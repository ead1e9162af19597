'use strict';
// Run by a copy of the host under another name (windows.test.js): the
// function names, then one round, as plain lines.
const { kq, lib } = require('../prelude');

console.log(JSON.stringify(Object.keys(kq).filter((k) => typeof kq[k] === 'function')));
console.log(JSON.stringify([kq.contextInit('', lib.main, 0, 7, 'host'),
  kq.mediaRawDone(kq.mediaRawInit('c', () => {})), kq.contextDone()]));
