'use strict';
// The set-up and the Init call that params.row names. The child must leave
// its event loop by itself: the bridge is released again.
const { kq, lib, emit, params } = require('../prelude');

const open = (main = lib.main) => kq.contextInit('', main, 1, 0, '');
const closed = () => { open(); kq.contextDone(); };
const raw = () => kq.mediaRawInit('c', () => {});
const recorder = () => kq.mediaRecoderInit('c', () => {});
// Each: the set-up, and the call.
const rows = {
  'raw, no arguments': [open, () => kq.mediaRawInit()],
  'raw, no function': [open, () => kq.mediaRawInit('c', 'f')],
  'recorder, a number as text': [open, () => kq.mediaRecoderInit(5, () => {})],
  'raw, after contextDone': [closed, raw],
  'recorder, after contextDone': [closed, recorder],
  'raw, before any contextInit (log still off)': [() => {}, raw],
  'raw, KQMediaRawInit fails': [open, raw],
  'recorder, KQMediaRecorderInit fails without writing a handle': [open, recorder],
  'raw, the library lacks KQMediaRawInit': [() => open(lib.cutBefore('KQMediaRawInit')), raw],
  'recorder, the library lacks KQMediaRecorderInit': [() => open(lib.cutBefore('KQMediaRecorderInit')), recorder],
};

const [setUp, call] = rows[params.row];
setUp();
emit('ready');
emit(call());
// Fires only if something still holds the event loop.
setTimeout(() => { emit('held'); process.exit(0); }, 3000).unref();
