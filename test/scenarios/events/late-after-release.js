'use strict';
// An instance released inside its own callback, its caller held up right
// after the library's release returns: the log is a named pipe
// (KQMEDIA_LOG_FILE) that the release fills, so the addon's next log line
// blocks until the release's late threads have raised their events. Those
// were raised after the release returned, and must not reach the callback.
const fs = require('node:fs');

// The pipe's reader, open and never read from, so that a write to a full
// pipe blocks rather than fails.
const reader = fs.openSync(process.env.KQMEDIA_LOG_FILE, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const seen = [];
const h = kq.mediaRawInit('c', (a, b, text) => {
  seen.push(text);
  if (text === 'control') {
    kq.mediaRawDone(h);
    kq.contextDone();
  }
});
process.on('exit', () => {
  fs.closeSync(reader);
  emit(seen);
});
