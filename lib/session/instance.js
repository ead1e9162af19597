'use strict';
// What every kind shares: the native instance's record (Core), its release
// on garbage collection, the event path, and the base class MediaInstance.
const { EventEmitter } = require('node:events');
const kq = require('../../index.js');
const { KqMediaError, closedError } = require('./errors');
const { configText } = require('./checks');
const { EventIterator } = require('./events');
const {
  kCore, kDeliver, kEnd, kOpen, kIterators, kEnded, allowConstruction, takeConstruction,
} = require('./internal');

// Runs on the JavaScript thread when an open instance or context was not
// closed and became unreachable; like FileHandle's "closing file descriptor
// on garbage collection". The held value never refers to the wrapper.
const collected = new FinalizationRegistry((core) => {
  if (!core.release()) return;
  const what = core.kind === 'context' ? 'kqmedia context' : `kqmedia ${core.kind} instance (handle ${core.id})`;
  process.emitWarning(`Closing ${what} on garbage collection; call close() (or declare it with \`using\`) ` +
    'when done with it', { code: 'KQMEDIA_GC_RELEASE' });
});

// Turns of the event loop without an event after which a released instance
// has had its last one (see Core#finished).
const QUIET_TURNS = 2;

// What an instance shares with the garbage-collection path and the event
// path: never the wrapper itself, only a WeakRef to it.
class Core {
  constructor(kind, context, done) {
    this.kind = kind;
    this.context = context;
    this.done = done;
    this.id = 0;
    this.handle = 0;
    this.delivered = 0;
    this.ref = null;
    // The last view lent in place (see lendFor).
    this.lastView = null;
    this.lastBuffer = null;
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
    this.lastView = null;
    this.lastBuffer = null;
    this.context.cores.delete(this);
    collected.unregister(this);
  }

  // Ends the wrapper's iterators and emits 'close' once every event that the
  // release let through has arrived. Those events are queued before the
  // native Done returns and reach JavaScript on a later turn of the event
  // loop, in batches: in Node.js's poll phase, so the next immediate already
  // follows them; Deno runs one immediate before it delivers. So the end
  // waits for two turns in a row (immediate to immediate) in which none
  // arrived.
  finished() {
    const wrapper = this.ref && this.ref.deref();
    if (!wrapper) return;
    let seen = this.delivered;
    let quiet = 0;
    const check = () => {
      if (this.delivered !== seen) {
        seen = this.delivered;
        quiet = 0;
      } else if (++quiet === QUIET_TURNS) {
        wrapper[kEnd]();
        return;
      }
      setImmediate(check);
    };
    setImmediate(check);
  }
}

function makeInstance(Kind, context, contextCore, config) {
  const traits = Kind.traits;
  if (!contextCore.live) throw closedError('context', traits.init);
  const text = traits.config ? configText(config, traits.init) : undefined;
  const core = new Core(traits.kind, contextCore, traits.done);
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
  if (!handle) throw new KqMediaError(traits.init, 0);
  core.handle = handle;
  core.id = handle;
  contextCore.cores.add(core);
  collected.register(wrapper, core, core);
  return wrapper;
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

  get closed() {
    return this[kCore].handle === 0;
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

  // Releases the instance. Events raised during the release still arrive
  // ('event'); 'close' follows the last of them. Idempotent.
  close() {
    const core = this[kCore];
    if (core.release()) core.finished();
  }

  [Symbol.dispose]() {
    this.close();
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

// Throws when the instance is closed; else its handle.
function liveHandle(instance, operation) {
  const handle = instance[kCore].handle;
  if (handle === 0) throw closedError(instance[kCore].kind, operation);
  return handle;
}

module.exports = { MediaInstance, makeInstance, liveHandle, collected };
