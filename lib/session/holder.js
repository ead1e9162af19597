'use strict';
// Who holds the one context of the process.
//
// The addon's context is process-wide, shared by every worker thread, and
// contextInit answers 0 both when it binds and when a context is already in
// place, so its answer cannot tell a second open. Two things tell it:
//
// 1. A cell in a SharedArrayBuffer that the first thread to load this module
//    puts into worker_threads' environment data, which every worker started
//    after that (and their workers) receives as the same memory. It holds the
//    state (free, opening, open) and the thread that opened, and is taken with
//    a compare-and-swap, so two threads of that family cannot both open.
// 2. A probe through the addon itself, for a context bound some other way
//    (the twenty functions, or a thread outside that family): contextInit with
//    a library path that cannot load. Under the addon's own lock, it either
//    finds a context in place (0: bound, so the open is refused) or finds none
//    and leaves a failed record (-1), which contextDone clears at once.
//    (A record left by someone's failed contextInit also answers -1; it binds
//    nothing and is cleared the same way.)
//
// The probe cannot be joined to the binding contextInit in one step, so a
// thread outside the family, or the twenty functions, may still bind in the
// instant between the two; the cell makes that impossible among threads of one
// family.
const path = require('node:path');
const workerThreads = require('node:worker_threads');
const kq = require('../../index.js');

const CELL_KEY = 'kqmedia/session:context';
// Cell slots: the state, the thread that opened, the generation of the open.
const STATE = 0;
const OWNER = 1;
const GENERATION = 2;
const FREE = 0;
const OPENING = 1;
const OPEN = 2;
const PROBE_PATH = path.join(__dirname, '..', '.kqmedia-probe', 'no-such-library');

function sharedCell() {
  let sab = workerThreads.getEnvironmentData(CELL_KEY);
  if (!(sab instanceof SharedArrayBuffer)) {
    sab = new SharedArrayBuffer(12);
    workerThreads.setEnvironmentData(CELL_KEY, sab);
  }
  return new Int32Array(sab);
}
const cell = sharedCell();

// True when the addon has a bound context in place. When there is none, the
// probe's record is cleared again, so the state is as before.
function contextInPlace() {
  if (kq.contextInit('', PROBE_PATH, 0, 0, '') >= 0) return true;
  kq.contextDone();
  return false;
}

function alreadyOpen(detail) {
  const error = new Error('open: a media library context is already open in this process ' +
    `(${detail}); only one can be open at a time, across all worker threads. Close it first.`);
  error.code = 'ERR_KQMEDIA_CONTEXT_OPEN';
  return error;
}

// How long an open waits for another thread's open to finish. A thread can
// be stopped (worker.terminate()) in the middle of one, leaving the cell
// OPENING; past this wait, the addon's own state decides.
const OPENING_WAIT_MS = 30000;

// Takes the cell for an open (state OPENING), or throws when a context is
// open; the caller then binds and calls settle().
function acquire() {
  let waited = 0;
  for (;;) {
    const seen = Atomics.compareExchange(cell, STATE, FREE, OPENING);
    if (seen === FREE) break;
    if (seen === OPENING && waited < OPENING_WAIT_MS) {
      // Another thread is inside its (synchronous) open: wait for its outcome.
      Atomics.wait(cell, STATE, OPENING, 100);
      waited += 100;
      continue;
    }
    const owner = Atomics.load(cell, OWNER);
    if (contextInPlace()) {
      throw alreadyOpen(owner === workerThreads.threadId
        ? 'opened by this thread through kqmedia/session'
        : `opened through kqmedia/session by thread ${owner}`);
    }
    // Marked open (or opening for too long), yet nothing is bound:
    // contextDone() was called behind the owner's back, or its thread ended
    // (and then contextDone() was called). The cell is taken over; the old
    // Context no longer unbinds anything.
    if (Atomics.compareExchange(cell, STATE, seen, OPENING) === seen) break;
  }
  Atomics.store(cell, OWNER, workerThreads.threadId);
  try {
    if (contextInPlace()) throw alreadyOpen('bound by a contextInit call outside kqmedia/session');
  } catch (error) {
    settle(FREE);
    throw error;
  }
}

function settle(state) {
  Atomics.store(cell, STATE, state);
  Atomics.notify(cell, STATE);
}

// Marks the cell open after a successful bind; the generation of that open.
function settleOpen() {
  const generation = Atomics.add(cell, GENERATION, 1) + 1;
  settle(OPEN);
  return generation;
}

function settleFree() {
  settle(FREE);
}

// Unbinds, unless the cell has since gone to a newer open (see acquire()).
function unbind(generation) {
  for (;;) {
    const seen = Atomics.compareExchange(cell, STATE, OPEN, OPENING);
    if (seen === OPENING) {
      Atomics.wait(cell, STATE, OPENING, 1000);
      continue;
    }
    if (seen !== OPEN) return;
    if (Atomics.load(cell, GENERATION) !== generation) {
      settle(OPEN);
      return;
    }
    kq.contextDone();
    settle(FREE);
    return;
  }
}

module.exports = { acquire, settleOpen, settleFree, unbind };
