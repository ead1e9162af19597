'use strict';
// What every kind shares: the native instance's record (Core), its release
// on garbage collection, the event path, its hold on the event loop, and the
// base class MediaInstance.
const { EventEmitter } = require('node:events');
const kq = require('./addon');
const { KqMediaError, closedError } = require('./errors');
const { configText } = require('./checks');
const { EventIterator } = require('./events');
const { NO_VIEW } = require('./memory');
const holder = require('./holder');
const {
  kCore, kDeliver, kEnd, kOpen, kIterators, kEnded, kSubmit, allowConstruction, takeConstruction,
} = require('./internal');

// Runs on the JavaScript thread when an open instance or context was not
// closed and became unreachable; like FileHandle's "closing file descriptor
// on garbage collection". The held value never refers to the wrapper.
// The addon's private entry (src/session_api.h).
const { stopCallsForExit } = kq[Symbol.for('kqmedia/session')];

// process.exit() ends in process.reallyExit (a nested process.exit() in an
// 'exit' listener too, which skips the listeners after it). The instances'
// threads stop calling the library there, and the calls inside return,
// before the host begins to exit and runs any library's exit-time code.
// Only the main thread's exit ends the process; a worker's releases its
// instances as its environment ends. Installed with the first asynchronous
// call.
let exitGuarded = false;
function guardProcessExit() {
  exitGuarded = true;
  const reallyExit = process.reallyExit;
  if (!require('node:worker_threads').isMainThread || typeof reallyExit !== 'function') return;
  process.reallyExit = function guardedExit(...args) {
    stopCallsForExit();
    return Reflect.apply(reallyExit, this, args);
  };
}

const collected = new FinalizationRegistry((core) => {
  if (!core.release()) return;
  const what = core.kind === 'context' ? 'kqmedia context' : `kqmedia ${core.kind} instance (handle ${core.id})`;
  process.emitWarning(`Closing ${what} on garbage collection; call close() (or declare it with \`using\`) ` +
    'when done with it', { code: 'KQMEDIA_GC_RELEASE' });
});

// Turns of the event loop without an event after which a released instance
// has had its last one (see Core#finished).
const QUIET_TURNS = 2;
// A timer that never fires, only kept for its hold on the event loop.
const KEEP_ALIVE_MS = 0x7fffffff;
const nothing = () => {};

// What an instance shares with the garbage-collection path and the event
// path: never the wrapper itself, only a WeakRef to it.
class Core {
  constructor(traits, context) {
    this.kind = traits.kind;
    this.context = context;
    this.done = traits.done;
    // Whether the addon's event bridge holds the event loop; the kinds
    // without one hold it with a timer of their own.
    this.bridged = traits.config;
    this.id = 0;
    this.handle = 0;
    this.delivered = 0;
    this.ref = null;
    this.refed = true;
    this.keepAlive = null;
    // The last view lent in place (see lendFor).
    this.lastView = NO_VIEW;
    this.lastBuffer = null;
    this.lastLength = 0;
    // The promises of the asynchronous calls not settled yet, and close()'s
    // promise while it waits for them (no call is taken meanwhile).
    this.inFlight = new Set();
    this.closing = null;
    // Frame buffers to lend again (see lendFrame).
    this.spareFrames = [];
    // Settles once 'close' has been emitted (close() gives it).
    this.ended = new Promise((resolve) => { this.resolveEnded = resolve; });
  }

  // Called once the native instance exists.
  opened(handle) {
    this.handle = handle;
    this.id = handle;
    if (!this.bridged) this.keepAlive = setInterval(nothing, KEEP_ALIVE_MS);
  }

  setRef(on) {
    if (this.handle === 0 || this.refed === on) return;
    this.refed = on;
    if (this.keepAlive) {
      if (on) this.keepAlive.ref();
      else this.keepAlive.unref();
    } else {
      holder.setBridgeRef(this.handle, on);
    }
  }

  // Closes the native instance; false when it was closed already.
  release() {
    if (this.handle === 0) return false;
    const handle = this.handle;
    this.forget();
    this.done(handle);
    return true;
  }

  // The native instance is gone (or going, with the context).
  forget() {
    this.handle = 0;
    this.lastView = NO_VIEW;
    this.lastBuffer = null;
    this.lastLength = 0;
    this.spareFrames = [];
    if (this.keepAlive) clearInterval(this.keepAlive);
    this.keepAlive = null;
    this.context.cores.delete(this);
    collected.unregister(this);
  }

  // Ends the wrapper's iterators and emits 'close' once every event that the
  // release let through has arrived. Those events are queued before the
  // native Done returns and reach JavaScript on a later turn of the event
  // loop, in batches: in Node.js's poll phase, so the next immediate already
  // follows them; Deno runs one immediate before it delivers. So the end
  // waits for two turns in a row (immediate to immediate) in which none
  // arrived. Those two turns hold the event loop even when the instance
  // did not (an unreferenced immediate would leave it waiting in its poll
  // phase).
  finished() {
    const wrapper = this.ref && this.ref.deref();
    if (!wrapper) {
      this.resolveEnded();
      return;
    }
    let seen = this.delivered;
    let quiet = 0;
    const check = () => {
      if (this.delivered !== seen) {
        seen = this.delivered;
        quiet = 0;
      } else if (++quiet === QUIET_TURNS) {
        wrapper[kEnd]();
        this.resolveEnded();
        return;
      }
      setImmediate(check);
    };
    setImmediate(check);
  }
}

function makeInstance(Kind, context, contextCore, config) {
  const traits = Kind.traits;
  if (!contextCore.live) throw closedError('context', traits.method);
  const text = traits.config ? configText(config, traits.method) : undefined;
  const core = new Core(traits, contextCore);
  allowConstruction();
  const wrapper = new Kind(core, context);
  const ref = new WeakRef(wrapper);
  core.ref = ref;
  let handle;
  if (traits.config) {
    // The event path: the addon keeps this function until the instance is
    // released; it reaches the wrapper only through the WeakRef.
    handle = kq[traits.init](text, (first, second, eventText) => {
      core.delivered++;
      const target = ref.deref();
      if (target !== undefined) target[kDeliver](first, second, eventText);
    });
  } else {
    handle = wrapper[kOpen]();
  }
  if (!handle) throw initError(traits, text);
  core.opened(handle);
  contextCore.cores.add(core);
  collected.register(wrapper, core, core);
  return wrapper;
}

// An Init that gave no instance. The layer has checked what the addon would
// refuse, and the context is in place, so the library's creation call
// refused it; its status is in the addon's log line.
function initError(traits, text) {
  const shown = text === undefined ? '' : ` ${text.length > 200 ? `${text.slice(0, 200)}…` : text || '(empty)'}`;
  return new KqMediaError(traits.init, 0, {
    detail: `the library's ${traits.entryPoint} refused ${text === undefined ? 'to open capture' : `the configuration${shown}`}`,
    logLine: traits.initLogLine,
  });
}

class MediaInstance extends EventEmitter {
  constructor(core, context) {
    takeConstruction('instances are made by a Context');
    super();
    this[kCore] = core;
    this[kIterators] = new Set();
    this[kEnded] = false;
    // An instance keeps its context alive: the context closing on collection
    // would release the instance with it.
    /** The Context that made the instance. */
    this.context = context;
  }

  /** The addon's handle of the instance; 0 once it is closed. */
  get handle() {
    return this[kCore].handle;
  }

  /** 'raw push', 'recorder', 'composition' or 'audio capture'. */
  get kind() {
    return this[kCore].kind;
  }

  /** True from close() (or the context's close) on. */
  get closed() {
    const core = this[kCore];
    return core.handle === 0 || core.closing !== null;
  }

  // Events from now on, in order, as { first, second, text }; the iteration
  // ends once the instance is closed and its last event has arrived.
  events() {
    const iterator = new EventIterator(this);
    if (this[kEnded]) iterator.end();
    else this[kIterators].add(iterator);
    return iterator;
  }

  [Symbol.asyncIterator]() {
    return this.events();
  }

  // Waits for the asynchronous calls in flight, then releases the instance.
  // Events raised during the release still arrive ('event'); 'close' follows
  // the last of them, and then the promise settles. Every call gives that
  // one promise, also once it has settled.
  close() {
    const core = this[kCore];
    if (core.closing) return core.closing;
    const release = () => {
      if (core.release()) core.finished();
      return core.ended;
    };
    if (core.inFlight.size === 0 || core.handle === 0) return release();
    core.closing = Promise.allSettled([...core.inFlight]).then(release);
    return core.closing;
  }

  // An asynchronous call: `queue(handle)` checks its arguments and queues it
  // on the instance's thread (the addon's promise); `answer` turns what the
  // promise settles with into the call's result. Every error, the checks'
  // included, comes as the promise's rejection. The closures hold the core,
  // never the wrapper: a call in flight does not keep the instance from
  // being collected (and released).
  [kSubmit](method, queue, answer) {
    const core = this[kCore];
    if (!exitGuarded) guardProcessExit();
    let queued;
    try {
      queued = queue(liveHandle(this, method));
    } catch (error) {
      return Promise.reject(error);
    }
    const inFlight = core.inFlight;
    inFlight.add(queued);
    const settled = () => inFlight.delete(queued);
    queued.then(settled, settled);
    const kind = core.kind;
    return queued.then((value) => {
      // null: the instance was released before the call's turn came.
      if (value === null) throw closedError(kind, method);
      return answer(value);
    });
  }

  [Symbol.dispose]() {
    this.close();
  }

  [Symbol.asyncDispose]() {
    return this.close();
  }

  // Like a socket, an open instance keeps the process alive until it is
  // closed; unref() lets the process end while it is open, ref() undoes that.
  ref() {
    this[kCore].setRef(true);
    return this;
  }

  unref() {
    this[kCore].setRef(false);
    return this;
  }

  /** True while the instance keeps the process alive. */
  hasRef() {
    const core = this[kCore];
    return core.handle !== 0 && core.refed;
  }

  [kDeliver](first, second, text) {
    const iterators = this[kIterators];
    if (iterators.size !== 0) {
      const event = { first, second, text };
      for (const iterator of iterators) iterator.push(event);
    }
    this.emit('event', first, second, text);
  }

  [kEnd]() {
    if (this[kEnded]) return;
    this[kEnded] = true;
    for (const iterator of this[kIterators]) iterator.end();
    this[kIterators].clear();
    this.emit('close');
  }
}

// Throws when the instance is closed, or closing; else its handle.
function liveHandle(instance, method) {
  const core = instance[kCore];
  if (core.handle === 0 || core.closing !== null) throw closedError(core.kind, method);
  return core.handle;
}

module.exports = { MediaInstance, makeInstance, liveHandle, collected };
