'use strict';
// Run by the official Node.js in an older Debian root: loads the binary
// argv[2] and binds the library argv[3] (libc itself, which has no
// KQContextInit, so contextInit fails cleanly after dlopen and dlsym); one
// JSON line after "@@".
const kq = require(process.argv[2]);

const names = Object.keys(kq).length;
const init = kq.contextInit('', process.argv[3], 1, 0, '');
console.log('@@' + JSON.stringify({ names, init, done: kq.contextDone() }));
