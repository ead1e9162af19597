'use strict';
// A worker of terminate-loading.js: says when it starts to load and when the
// module's own registration starts (its dlopen), loads the module and the
// object layer over it, says so, then calls into both until it is
// terminated.
const { workerData } = require('node:worker_threads');

const { bindSession } = require('../../bind-session');

const { flags, addonPath, packageRoot, libPath } = workerData;
const { STARTED, REGISTERING, LOADED } = { STARTED: 0, REGISTERING: 1, LOADED: 2 };
const say = (flag) => {
  Atomics.store(flags, flag, 1);
  Atomics.notify(flags, flag);
};
const dlopen = process.dlopen;
process.dlopen = function (...args) {
  say(REGISTERING);
  return dlopen.apply(this, args);
};
say(STARTED);
const kq = require(addonPath);
const session = bindSession(kq, packageRoot);
say(LOADED);

const noop = () => {};
const picture = new ArrayBuffer(16);
for (;;) {
  // Makes and releases a thread-safe function.
  const raw = kq.mediaRawInit('churn', noop);
  kq.mediaRawSetJpg(raw, picture, 16, 0);
  kq.mediaRawDone(raw);
  // Calls a callback from inside a call.
  const cap = kq.mediaAudCapInit(noop);
  kq.mediaAudCapDone(cap);
  // Builds an answer object (the context is held outside the layer).
  try {
    session.open({ libPath });
  } catch {
    // Refused: the context is the main thread's.
  }
}
