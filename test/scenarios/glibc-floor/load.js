'use strict';
// Run by the official Node.js in an older Debian root: loads the binary
// argv[2], binds the library argv[3] (libc itself, which has no
// KQContextInit, so contextInit fails cleanly after dlopen and dlsym), then
// the reference library argv[4] and lists its capture devices; one JSON line
// after "@@".
const kq = require(process.argv[2]);

const names = Object.keys(kq).length;
const init = kq.contextInit('', process.argv[3], 1, 0, '');
const done = kq.contextDone();
const ref = { init: kq.contextInit('', process.argv[4], 0, 0, '{}') };
if (ref.init === 0) {
  let list = '[]';
  const capture = kq.mediaAudCapInit((deviceList) => { list = deviceList; });
  ref.devices = JSON.parse(list).map((d) => d.name);
  kq.mediaAudCapDone(capture);
}
ref.done = kq.contextDone();
console.log('@@' + JSON.stringify({ names, init, done, ref }));
