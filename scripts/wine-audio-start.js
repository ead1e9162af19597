'use strict';
// Run by node.exe under Wine before the suites (scripts/test-win.js): the
// first waveIn call of a prefix makes Wine start its device services
// (services.exe, plugplay, winedevice). Started from a test's child process,
// they would inherit the child's output pipes and hold them open for about
// a minute after the child ends, so that the test waits that long; started
// here, from a program whose output goes to files, they are running already.
// Lists the capture devices of the reference library (argv[2]) with the
// addon (argv[3]).
const [, , refLib, addon] = process.argv;
const kq = require(addon);
kq.contextInit('', refLib, 0, 0, '');
let list = '';
const capture = kq.mediaAudCapInit((text) => { list = text; });
kq.mediaAudCapDone(capture);
kq.contextDone();
console.log(`wine-audio-start: ${list}`);
