'use strict';
// Who holds the one context of the process. The addon decides it: its
// private entry binds and records the hold in one step under its process
// lock, which every thread of the process shares, so there is no moment
// between a check and a bind for another thread to use. A hold is a number
// that is never given twice. Nothing here waits on another thread: an open
// that finds a context in place is refused at once.
//
// The hold ends with Context#close(), with the Context's collection, or when
// the environment that took it ends (its worker exits, throws or is
// terminated, or the process ends): the addon then releases the context
// itself, so that another thread can open one.
const workerThreads = require('node:worker_threads');
const kq = require('./addon');
const { KqMediaError, setLogOn } = require('./errors');

const entry = kq[Symbol.for('kqmedia/session')];

function alreadyOpen(detail) {
  const error = new Error('open: a media library context is already open in this process ' +
    `(${detail}); only one can be open at a time, across all worker threads. Close it first.`);
  error.code = 'ERR_KQMEDIA_CONTEXT_OPEN';
  return error;
}

// Binds the library and takes the hold, or throws: ERR_KQMEDIA_CONTEXT_OPEN
// when a context is in place, a KqMediaError when contextInit fails (it
// leaves nothing bound). The hold's number.
function take(depPath, libPath, logSwitch, contextParam, contextText) {
  const answer = entry.holdContext(depPath, libPath, logSwitch, contextParam, contextText,
    workerThreads.threadId);
  if (answer.heldBy !== undefined) {
    throw alreadyOpen(answer.heldBy === workerThreads.threadId
      ? 'opened by this thread through kqmedia/session'
      : `opened through kqmedia/session by thread ${answer.heldBy}`);
  }
  if (answer.outside) throw alreadyOpen('bound by a contextInit call outside kqmedia/session');
  setLogOn(logSwitch !== 0);
  if (answer.hold === undefined) throw bindError(answer, depPath, libPath);
  return answer.hold;
}

// What stopped a failed bind, told by the step the addon reports.
const FAILED_STEPS = {
  load: (depPath, libPath) => ({
    refusedBy: 'addon',
    detail: `the addon could not load ${depPath ? `${JSON.stringify(depPath)} or ` : ''}${JSON.stringify(libPath)}`,
    logLine: 'the lib path is: … error load failed error:…',
  }),
  resolve: (depPath, libPath) => ({
    refusedBy: 'addon',
    detail: `${JSON.stringify(libPath)} lacks an entry point that the addon resolves (the log names it)`,
    logLine: 'not find function…',
  }),
  init: (depPath, libPath) => ({
    refusedBy: 'library',
    detail: `the library's KQContextInit refused the context (${JSON.stringify(libPath)})`,
    logLine: 'KQContextInit i_err …',
  }),
};

function bindError(answer, depPath, libPath) {
  const step = FAILED_STEPS[answer.failedStep] ?? FAILED_STEPS.init;
  return new KqMediaError('contextInit', answer.status, step(depPath, libPath));
}

// Releases the context (its instances first) when the hold is still the
// current one; false when the context went another way (contextDone()
// behind the layer's back).
function release(hold) {
  return entry.releaseContext(hold);
}

// Whether the event bridge of an instance keeps the event loop alive.
function setBridgeRef(handle, on) {
  return entry.setInstanceRef(handle, on);
}

module.exports = { take, release, setBridgeRef };
