'use strict';
// kqmedia/session: an object layer over the addon's twenty functions. It only
// calls those functions; the addon does not know it exists.
//
// - open() binds the media library and gives a Context; Context#close()
//   unbinds it. Only one context can be bound per process, across every
//   worker thread (see acquire() below for how that is told).
// - The Context makes one object per kind (RawPush, Recorder, Composition,
//   AudioCapture). Each is an EventEmitter ('event', 'close') with an async
//   iterator of its events, close() and [Symbol.dispose]; an open one that
//   becomes unreachable is released on garbage collection with a warning.
// - A negative status, or an Init that gives no handle, throws a KqMediaError.
// - Memory may be an ArrayBuffer, a TypedArray, a Buffer or a DataView: a view
//   that covers its whole ArrayBuffer is lent in place, any other is copied.
const { EventEmitter } = require('node:events');
const path = require('node:path');
const { Readable, Writable, addAbortSignal } = require('node:stream');
const { isAnyArrayBuffer, isSharedArrayBuffer } = require('node:util').types;
const workerThreads = require('node:worker_threads');
const kq = require('../index.js');

const { mediaRawSetRGBA, mediaRawSetJpg, mediaRawSetPCM, mediaRecoderWrite } = kq;

// ---------------------------------------------------------------------------
// Errors

const LOG_HINT_OFF = 'The library\'s reason is in the diagnostic log, which is off: open the context with ' +
  'logSwitch: 1 to turn it on (and set KQMEDIA_LOG_FILE to a path before kqmedia is loaded to write it to a ' +
  'file instead of standard output).';
const LOG_HINT_ON = 'The library\'s reason is in the diagnostic log (standard output, or the file named by ' +
  'KQMEDIA_LOG_FILE).';

// Whether the log is on, as the last context this layer bound set it.
let logOn = false;

class KqMediaError extends Error {
  constructor(operation, status, detail) {
    const hint = logOn ? LOG_HINT_ON : LOG_HINT_OFF;
    const what = status === 0 ? 'gave no instance (0)' : `failed with status ${status}`;
    super(`${operation} ${what}${detail ? ` (${detail})` : ''}. ${hint}`);
    this.name = 'KqMediaError';
    this.code = 'ERR_KQMEDIA_STATUS';
    this.status = status;
    this.operation = operation;
    this.hint = hint;
  }
}

function closedError(what, operation) {
  const error = new Error(`${operation}: the ${what} is closed`);
  error.code = 'ERR_KQMEDIA_CLOSED';
  return error;
}

// A status below 0 throws; anything else is the result.
function checked(status, operation) {
  if (status < 0) throw new KqMediaError(operation, status);
  return status;
}

// ---------------------------------------------------------------------------
// Memory

// The plain ArrayBuffer that a view covers whole, or undefined: only such a
// view is lent in place, since the library is handed the ArrayBuffer and would
// otherwise see (and may write) bytes that belong to other views, as a pooled
// Buffer's neighbours.
function wholeBuffer(view) {
  const buffer = view.buffer;
  if (view.byteOffset === 0 && view.byteLength === buffer.byteLength && buffer instanceof ArrayBuffer) return buffer;
  return undefined;
}

// The ArrayBuffer that the addon is given for `data`; the fast path is an
// ArrayBuffer itself.
function lend(data, operation) {
  if (data instanceof ArrayBuffer) return data;
  return (ArrayBuffer.isView(data) && wholeBuffer(data)) || lendSlow(data, operation);
}

// lend() for a setter of an instance that remembers the last view it lent in
// place: a view's buffer, offset and length are fixed for its life (unless its
// ArrayBuffer is resizable), so pushing the same Buffer again skips the view's
// accessors, which cost more than the rest of the call. A detached buffer is
// handed over as it is, as by the twenty functions.
function lendFor(core, data, operation) {
  if (data === core.lastView) return core.lastBuffer;
  if (data instanceof ArrayBuffer) return data;
  const buffer = ArrayBuffer.isView(data) && wholeBuffer(data);
  if (!buffer) return lendSlow(data, operation);
  if (buffer.resizable !== true) {
    core.lastView = data;
    core.lastBuffer = buffer;
  }
  return buffer;
}

function lendSlow(data, operation) {
  if (ArrayBuffer.isView(data)) {
    const { buffer, byteOffset, byteLength } = data;
    if (byteOffset === 0 && byteLength === buffer.byteLength && !isSharedArrayBuffer(buffer)) return buffer;
    return copyOf(buffer, byteOffset, byteLength);
  }
  // An ArrayBuffer of another realm, or a SharedArrayBuffer (which the addon
  // does not take): the first as it is, the second copied.
  if (isAnyArrayBuffer(data)) return isSharedArrayBuffer(data) ? copyOf(data, 0, data.byteLength) : data;
  throw new TypeError(`${operation}: expected an ArrayBuffer, a TypedArray, a Buffer or a DataView, got ${describe(data)}`);
}

function copyOf(buffer, byteOffset, byteLength) {
  const copy = new ArrayBuffer(byteLength);
  new Uint8Array(copy).set(new Uint8Array(buffer, byteOffset, byteLength));
  return copy;
}

// Bytes the library wrote into a copy go back into the caller's view.
function copyBack(data, lent, byteLength) {
  if (lent === data || (ArrayBuffer.isView(data) && lent === data.buffer)) return;
  const target = ArrayBuffer.isView(data)
    ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
    : new Uint8Array(data);
  target.set(new Uint8Array(lent, 0, Math.min(byteLength, target.byteLength)));
}

function describe(value) {
  if (value === null || value === undefined) return String(value);
  if (typeof value === 'object') return value.constructor ? `a ${value.constructor.name}` : 'an object';
  if (typeof value === 'string') return `the string ${JSON.stringify(value.length > 20 ? `${value.slice(0, 20)}…` : value)}`;
  return `${typeof value} ${String(value)}`;
}

// A library text: a string as it is, anything else as JSON.
function configText(config, operation) {
  if (config === undefined) return '';
  if (typeof config === 'string') return config;
  if (typeof config === 'object' && config !== null) return JSON.stringify(config);
  throw new TypeError(`${operation}: the configuration must be a string or an object, got ${describe(config)}`);
}

// ---------------------------------------------------------------------------
// The one context of the process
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
const CELL_KEY = 'kqmedia/session:context';
// Cell slots: the state, the thread that opened, the generation of the open.
const STATE = 0;
const OWNER = 1;
const GENERATION = 2;
const FREE = 0;
const OPENING = 1;
const OPEN = 2;
const PROBE_PATH = path.join(__dirname, '.kqmedia-probe', 'no-such-library');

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

// ---------------------------------------------------------------------------
// Release on garbage collection

const kCore = Symbol('kqmedia.core');
const kDeliver = Symbol('kqmedia.deliver');
const kEnd = Symbol('kqmedia.end');
const kOpen = Symbol('kqmedia.open');
const kIterators = Symbol('kqmedia.iterators');
const kEnded = Symbol('kqmedia.ended');

// Runs on the JavaScript thread when an open instance or context was not
// closed and became unreachable; like FileHandle's "closing file descriptor
// on garbage collection". The held value never refers to the wrapper.
const collected = new FinalizationRegistry((core) => {
  if (!core.release()) return;
  const what = core.kind === 'context' ? 'kqmedia context' : `kqmedia ${core.kind} instance (handle ${core.id})`;
  process.emitWarning(`Closing ${what} on garbage collection; call close() (or declare it with \`using\`) ` +
    'when done with it', { code: 'KQMEDIA_GC_RELEASE' });
});

// ---------------------------------------------------------------------------
// Context

let creating = false;

class ContextCore {
  constructor(generation) {
    this.kind = 'context';
    this.generation = generation;
    this.live = true;
    this.cores = new Set();
    // Iterators waiting for an event (see EventIterator#next).
    this.pinned = new Set();
  }

  // Releases every instance still open (the addon's contextDone does so,
  // oldest first), then unbinds; false when it was closed already.
  release() {
    if (!this.live) return false;
    this.live = false;
    const cores = [...this.cores];
    for (const core of cores) core.forget();
    unbind(this.generation);
    for (const core of cores) core.finished();
    this.pinned.clear();
    return true;
  }
}

class Context {
  #core;

  constructor(core) {
    if (!creating) throw new TypeError('use open(options) to make a Context');
    creating = false;
    this.#core = core;
    collected.register(this, core, core);
  }

  /** True once close() has run (or the context was collected). */
  get closed() {
    return !this.#core.live;
  }

  rawPush(config) {
    return makeInstance(RawPush, this, this.#core, config);
  }

  recorder(config) {
    return makeInstance(Recorder, this, this.#core, config);
  }

  composition(config) {
    return makeInstance(Composition, this, this.#core, config);
  }

  audioCapture() {
    return makeInstance(AudioCapture, this, this.#core);
  }

  // Releases every instance still open, then unbinds the library. Their
  // 'close' events follow. Idempotent.
  close() {
    if (this.#core.release()) collected.unregister(this.#core);
  }

  [Symbol.dispose]() {
    this.close();
  }
}

// Binds the media library. The options are contextInit's five arguments.
function open(options) {
  if (typeof options !== 'object' || options === null) {
    throw new TypeError(`open: expected an options object with libPath, got ${describe(options)}`);
  }
  const { depPath = '', libPath, logSwitch = 0, contextParam = 0, contextText = '' } = options;
  for (const [name, value] of [['depPath', depPath], ['libPath', libPath]]) {
    if (typeof value !== 'string') throw new TypeError(`open: ${name} must be a string, got ${describe(value)}`);
  }
  const text = configText(contextText, 'open: contextText');
  const log = typeof logSwitch === 'boolean' ? Number(logSwitch) : logSwitch;
  for (const [name, value] of [['logSwitch', log], ['contextParam', contextParam]]) {
    if (!Number.isInteger(value)) throw new TypeError(`open: ${name} must be an integer, got ${describe(value)}`);
  }
  acquire();
  try {
    const status = kq.contextInit(depPath, libPath, log, contextParam, text);
    logOn = log !== 0;
    if (status < 0) {
      // What a failed attempt leaves in place would refuse the next one.
      kq.contextDone();
      throw new KqMediaError('contextInit', status, libPath);
    }
  } catch (error) {
    settle(FREE);
    throw error;
  }
  const generation = Atomics.add(cell, GENERATION, 1) + 1;
  settle(OPEN);
  creating = true;
  return new Context(new ContextCore(generation));
}

// ---------------------------------------------------------------------------
// Instances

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
  creating = true;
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

// Waits for events in order; holds every event from its creation on until it
// is read (about 80 bytes an event, plus its text, for an iterator nobody
// reads; measured with 2-character texts).
class EventIterator {
  constructor(owner) {
    this.owner = owner;
    this.queue = [];
    this.head = 0;
    // Calls of next() not answered yet, oldest first.
    this.waiting = [];
    this.ended = false;
  }

  push(event) {
    if (this.waiting.length !== 0) {
      const resolve = this.waiting.shift();
      if (this.waiting.length === 0) this.unpin();
      resolve({ value: event, done: false });
    } else {
      this.queue.push(event);
    }
  }

  end() {
    this.ended = true;
    const waiting = this.waiting;
    this.waiting = [];
    this.unpin();
    for (const resolve of waiting) resolve({ value: undefined, done: true });
  }

  next() {
    if (this.head < this.queue.length) {
      const value = this.queue[this.head];
      this.queue[this.head++] = undefined;
      if (this.head === this.queue.length) {
        this.queue = [];
        this.head = 0;
      } else if (this.head >= 1024 && this.head * 2 >= this.queue.length) {
        this.queue = this.queue.slice(this.head);
        this.head = 0;
      }
      return Promise.resolve({ value, done: false });
    }
    if (this.ended) return Promise.resolve({ value: undefined, done: true });
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      // A loop awaiting the events keeps the instance alive: it is then not
      // unreachable, only waiting. The context holds the iterator (and so
      // the instance) while the wait lasts.
      const core = this.owner[kCore];
      if (core.handle !== 0) core.context.pinned.add(this);
    });
  }

  unpin() {
    this.owner[kCore].context.pinned.delete(this);
  }

  return() {
    this.owner[kIterators].delete(this);
    this.queue = [];
    this.head = 0;
    this.end();
    return Promise.resolve({ value: undefined, done: true });
  }

  [Symbol.asyncIterator]() {
    return this;
  }
}

class MediaInstance extends EventEmitter {
  constructor(core, context) {
    if (!creating) throw new TypeError('instances are made by a Context');
    creating = false;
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

function integer(value, name, operation) {
  if (!Number.isInteger(value)) throw new TypeError(`${operation}: ${name} must be an integer, got ${describe(value)}`);
  return value;
}

class RawPush extends MediaInstance {
  static traits = { kind: 'raw push', init: 'mediaRawInit', done: kq.mediaRawDone, config: true };

  // The three numbers reach the library unchanged (the reference library
  // reads them as width, height and stride); `pass` is a 64-bit time stamp.
  pushRgba(picture, a, b, c, pass = 0) {
    const handle = liveHandle(this, 'pushRgba');
    return checked(mediaRawSetRGBA(handle, lendFor(this[kCore], picture, 'pushRgba'), a, b, c, pass), 'mediaRawSetRGBA');
  }

  // The library is lent exactly the picture's bytes.
  pushJpeg(picture, pass = 0) {
    const handle = liveHandle(this, 'pushJpeg');
    const buffer = lendFor(this[kCore], picture, 'pushJpeg');
    return checked(mediaRawSetJpg(handle, buffer, buffer.byteLength, pass), 'mediaRawSetJpg');
  }

  // The next frame of the frame source file (KQMEDIA_FRAME_SOURCE).
  pushYuv(width, height, pass = 0) {
    const handle = liveHandle(this, 'pushYuv');
    integer(width, 'width', 'pushYuv');
    integer(height, 'height', 'pushYuv');
    return checked(kq.mediaRawSetYUV(handle, width, height, pass), 'mediaRawSetYUV');
  }

  // Samples, counted in whole 4-byte units; the three numbers as for RGBA
  // (the reference library: sample rate, channels, bits).
  pushPcm(samples, a, b, c, pass = 0) {
    const handle = liveHandle(this, 'pushPcm');
    return checked(mediaRawSetPCM(handle, lendFor(this[kCore], samples, 'pushPcm'), a, b, c, pass), 'mediaRawSetPCM');
  }
}

class Recorder extends MediaInstance {
  static traits = { kind: 'recorder', init: 'mediaRecoderInit', done: kq.mediaRecoderDone, config: true };

  // Hands the first `length` bytes of `data` (all of it by default).
  write(data, length) {
    const handle = liveHandle(this, 'write');
    const buffer = lendFor(this[kCore], data, 'write');
    const n = length === undefined ? buffer.byteLength : integer(length, 'length', 'write');
    return checked(mediaRecoderWrite(handle, buffer, n), 'mediaRecoderWrite');
  }

  // A Writable whose chunks go to write(); its end closes the recorder, and
  // so does its destruction. A negative status fails the stream. Each chunk
  // is handed over at once, and the next one taken after a turn of the event
  // loop: the library's events get in between, and a writer that outpaces
  // the library meets backpressure (write() false past highWaterMark).
  createWriteStream(options = {}) {
    const recorder = this;
    // The stream is destroyed only after the failed write's callback has
    // returned; chunks queued behind it must not reach the library meanwhile.
    let failed = null;
    return new Writable({
      highWaterMark: options.highWaterMark,
      write(chunk, encoding, callback) {
        if (failed) {
          callback(failed);
          return;
        }
        try {
          recorder.write(chunk);
        } catch (error) {
          failed = error;
          callback(error);
          return;
        }
        setImmediate(callback);
      },
      final(callback) {
        recorder.close();
        callback();
      },
      destroy(error, callback) {
        recorder.close();
        callback(error);
      },
    });
  }
}

class Composition extends MediaInstance {
  static traits = { kind: 'composition', init: 'mediaConfluenceInit', done: kq.mediaConfluenceDone, config: true };

  background(layer) {
    const handle = liveHandle(this, 'background');
    const record = layerRecord(layer, 'background');
    return checked(kq.mediaConfluenceAddBackImg(handle, record), 'mediaConfluenceAddBackImg');
  }

  compose(layers) {
    const handle = liveHandle(this, 'compose');
    if (!Array.isArray(layers)) throw new TypeError(`compose: expected an array of layers, got ${describe(layers)}`);
    const records = new Array(layers.length);
    for (let i = 0; i < layers.length; i++) records[i] = layerRecord(layers[i], `layers[${i}]`);
    return checked(kq.mediaConfluenceProc(handle, records), 'mediaConfluenceProc');
  }

  // The library's answer as it gives it; '' when there is none yet.
  picture() {
    return kq.mediaConfluenceGetJpg(liveHandle(this, 'picture'));
  }
}

// Layers: every field is read once, checked, and copied into a fresh record,
// so that getters run once and an error names the layer and the field.
const PLACEMENT = ['x', 'y', 'dstWidth', 'dstHeight', 'srcWidth', 'srcHeight'];
const STRIDES = [['pY', 'nYStride', 1], ['pU', 'nUStride', 2], ['pV', 'nVStride', 2]];

function layerRecord(layer, where) {
  if (typeof layer !== 'object' || layer === null || Array.isArray(layer)) {
    throw new TypeError(`${where}: a layer must be an object, got ${describe(layer)}`);
  }
  const field = (name) => `${where}.${name}`;
  const int32 = (name) => {
    const value = layer[name];
    if (value === undefined) return 0;
    if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
      throw new TypeError(`${field(name)}: expected a 32-bit integer, got ${describe(value)}`);
    }
    return value;
  };
  const text = (name, fallback) => {
    const value = layer[name];
    if (value === undefined && fallback !== undefined) return fallback;
    if (typeof value !== 'string') throw new TypeError(`${field(name)}: expected a string, got ${describe(value)}`);
    return value;
  };
  const record = {};
  for (const name of PLACEMENT) record[name] = int32(name);
  record.trackStyle = int32('trackStyle');
  record.scaleMode = text('scaleMode', 'fit');
  for (const name of ['dstWidth', 'dstHeight', 'srcWidth', 'srcHeight']) {
    if (record[name] < 0) throw new RangeError(`${field(name)}: must not be negative, got ${record[name]}`);
  }
  if (record.trackStyle === 0) {
    record.yuvSpace = text('yuvSpace', 'BT709');
    const chromaWidth = Math.ceil(record.srcWidth / 2);
    const rows = [record.srcHeight, Math.ceil(record.srcHeight / 2)];
    for (const [plane, strideName, sub] of STRIDES) {
      const stride = int32(strideName);
      const width = sub === 1 ? record.srcWidth : chromaWidth;
      if (stride < width) {
        throw new RangeError(`${field(strideName)}: ${stride} is below the plane's row width ${width}`);
      }
      const bytes = planeOf(layer[plane], field(plane));
      const needed = stride * rows[sub - 1];
      if (bytes.byteLength < needed) {
        throw new RangeError(`${field(plane)}: ${bytes.byteLength} bytes, but ${strideName} × ${sub === 1 ? 'srcHeight' : 'ceil(srcHeight / 2)'} ` +
          `needs ${needed}`);
      }
      record[strideName] = stride;
      record[plane] = bytes;
    }
  } else if (record.trackStyle === 1) {
    record.imgName = text('imgName');
    record.imgValue = text('imgValue');
  }
  return record;
}

// A plane as the addon takes it: a typed array whose first element is the
// first byte. A view that does not cover its whole ArrayBuffer is copied, as
// everywhere else.
function planeOf(value, where) {
  if (ArrayBuffer.isView(value) && !(value instanceof DataView)) {
    const lent = lend(value, where);
    return lent === value.buffer ? value : new Uint8Array(lent);
  }
  if (ArrayBuffer.isView(value) || isAnyArrayBuffer(value)) return new Uint8Array(lend(value, where));
  throw new TypeError(`${where}: expected a plane (an ArrayBuffer, a TypedArray, a Buffer or a DataView), got ` +
    `${value === undefined ? 'undefined (missing)' : describe(value)}`);
}

class AudioCapture extends MediaInstance {
  static traits = { kind: 'audio capture', init: 'mediaAudCapInit', done: kq.mediaAudCapDone, config: false };

  // Called once, by makeInstance.
  [kOpen]() {
    let list = '';
    const handle = kq.mediaAudCapInit((deviceList) => { list = deviceList; });
    /** The library's device list, as it gives it. */
    this.deviceList = list;
    return handle;
  }

  /** The device list parsed as JSON, or undefined when it is not JSON. */
  get devices() {
    try {
      return JSON.parse(this.deviceList);
    } catch {
      return undefined;
    }
  }

  // Starts capture; the format that the library answers.
  start(device) {
    const handle = liveHandle(this, 'start');
    if (typeof device !== 'string') throw new TypeError(`start: device must be a string, got ${describe(device)}`);
    let format = { bits: 0, samplerate: 0, channels: 0 };
    const status = kq.mediaAudCapStart(handle, device, (bits, samplerate, channels) => {
      format = { bits, samplerate, channels };
    });
    checked(status, 'mediaAudCapStart');
    return format;
  }

  // Fills `buffer` (in whole 4-byte units) and gives the library's two values
  // (the reference library: frames read and their stream time in µs).
  read(buffer) {
    const handle = liveHandle(this, 'read');
    const lent = lend(buffer, 'read');
    let values = { first: 0, second: 0 };
    const status = kq.mediaAudCapRead(handle, lent, (first, second) => { values = { first, second }; });
    checked(status, 'mediaAudCapRead');
    copyBack(buffer, lent, lent.byteLength);
    return values;
  }

  // A Readable of the captured bytes: every `intervalMs` it reads up to
  // `chunkBytes` and pushes what the library filled, taking the first value
  // as the count of 4-byte units filled. It ends when the capture is closed,
  // and is destroyed with an AbortError when `signal` aborts.
  stream({ chunkBytes = 16384, intervalMs = 20, signal, highWaterMark } = {}) {
    integer(chunkBytes, 'chunkBytes', 'stream');
    if (chunkBytes < 4) throw new RangeError(`stream: chunkBytes must be at least 4, got ${chunkBytes}`);
    if (!(intervalMs >= 0)) throw new RangeError(`stream: intervalMs must be a number ≥ 0, got ${describe(intervalMs)}`);
    const capture = this;
    let timer = null;
    const poll = () => {
      timer = null;
      if (readable.destroyed) return;
      if (capture.closed) {
        readable.push(null);
        return;
      }
      let chunk = null;
      try {
        const buffer = Buffer.allocUnsafeSlow(chunkBytes);
        const { first } = capture.read(buffer);
        const bytes = Math.max(0, Math.min(first * 4, chunkBytes));
        if (bytes > 0) chunk = buffer.subarray(0, bytes);
      } catch (error) {
        readable.destroy(error);
        return;
      }
      if (chunk && !readable.push(chunk)) return;
      timer = setTimeout(poll, intervalMs);
    };
    const readable = new Readable({
      highWaterMark,
      read() {
        if (timer === null) poll();
      },
      destroy(error, callback) {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        callback(error);
      },
    });
    const onClose = () => {
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
      if (!readable.destroyed) readable.push(null);
    };
    this.once('close', onClose);
    readable.once('close', () => this.off('close', onClose));
    if (signal) addAbortSignal(signal, readable);
    return readable;
  }
}

// Decodes a data: URL (base64 or percent-encoded) to its bytes, as the
// library's picture answer may be one.
function decodeDataUrl(url) {
  if (typeof url !== 'string' || !url.startsWith('data:')) {
    throw new TypeError(`decodeDataUrl: expected a data: URL, got ${typeof url === 'string'
      ? JSON.stringify(url.slice(0, 30)) : describe(url)}`);
  }
  const comma = url.indexOf(',');
  if (comma < 0) throw new TypeError('decodeDataUrl: a data: URL needs a comma before its data');
  const meta = url.slice(5, comma).split(';');
  const body = url.slice(comma + 1);
  if (meta.length > 1 && meta[meta.length - 1].toLowerCase() === 'base64') return Buffer.from(body, 'base64');
  // Percent-escapes are bytes; any other character stands for its UTF-8 bytes.
  const parts = body.split(/%([0-9a-fA-F]{2})/);
  return Buffer.concat(parts.map((part, i) => (i % 2 ? Buffer.from([parseInt(part, 16)]) : Buffer.from(part, 'utf8'))));
}

module.exports = {
  open, Context, MediaInstance, RawPush, Recorder, Composition, AudioCapture, KqMediaError, decodeDataUrl,
};
