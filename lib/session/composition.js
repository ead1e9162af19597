'use strict';
// Composition: layers composed by the library into one picture, on the
// JavaScript thread (compose, picture, jpeg) or off it, on a thread of the
// composition's own (composeAsync, pictureAsync, jpegAsync, renderAsync).
const kq = require('./addon');
const { KqMediaError, checked, closedError } = require('./errors');
const { typeError } = require('./checks');
const { layerRecord } = require('./layers');
const { decodeDataUrl } = require('./data-url');
const { MediaInstance, liveHandle } = require('./instance');
const { kCore } = require('./internal');

// The addon's private entry (src/composition/compose_async.h): queues one
// job on the composition's own thread and gives its promise.
const { composeSubmit, stopCallsForExit } = kq[Symbol.for('kqmedia/session')];

// process.exit() ends in process.reallyExit (a nested process.exit() in an
// 'exit' listener too, which skips the listeners after it). The composition
// threads stop calling the library there, and the calls inside return,
// before the host begins to exit and runs any library's exit-time code.
// Only the main thread's exit ends the process; a worker's releases its
// compositions as its environment ends.
function guardProcessExit() {
  const reallyExit = process.reallyExit;
  if (!require('node:worker_threads').isMainThread || typeof reallyExit !== 'function') return;
  process.reallyExit = function guardedExit(...args) {
    stopCallsForExit();
    return Reflect.apply(reallyExit, this, args);
  };
}
let exitGuarded = false;
const COMPOSE = 1;
const PICTURE = 2;
const DECODE_PICTURE = 8;

// The most layers the addon takes in one list; it refuses a longer one
// before any layer is read, and the library never sees it.
const MAX_LAYERS = 65536;

// A composing call's status: a longer list than the addon takes is the
// addon's refusal, any other negative status the library's answer.
function composed(status, count) {
  if (status < 0 && count > MAX_LAYERS) {
    throw new KqMediaError('mediaConfluenceProc', status, {
      refusedBy: 'addon', detail: `${count} layers, more than the ${MAX_LAYERS} the addon takes`,
      logLine: `mediaConfluenceProc layer count error ${count}`,
    });
  }
  return checked(status, 'mediaConfluenceProc');
}

function layerRecords(layers, method) {
  if (!Array.isArray(layers)) throw typeError(method, 'layers', 'an array of layers', layers);
  const records = new Array(layers.length);
  for (let i = 0; i < layers.length; i++) records[i] = layerRecord(layers[i], method, `layers[${i}]`);
  return records;
}

// The picture answer's bytes: its data: URL decoded. No picture yet, or an
// answer that is no data: URL, throws rather than give bytes that are no
// picture (an empty file written as a JPEG).
function jpegOf(answer, method) {
  if (answer === '') {
    const error = new Error(`${method}: the library has no picture yet; compose() one first`);
    error.code = 'ERR_KQMEDIA_NO_PICTURE';
    throw error;
  }
  if (!answer.startsWith('data:')) {
    const error = new Error(`${method}: the library's picture answer is not a data: URL (it starts ` +
      `${JSON.stringify(answer.slice(0, 30))}); picture() gives it as it is`);
    error.code = 'ERR_KQMEDIA_PICTURE';
    throw error;
  }
  return decodeDataUrl(answer);
}

class Composition extends MediaInstance {
  static traits = {
    kind: 'composition', method: 'composition', init: 'mediaConfluenceInit', entryPoint: 'KQMediaCombineInit',
    initLogLine: 'mediaConfluenceInit init err…', done: kq.mediaConfluenceDone, config: true,
  };

  // The promises of the asynchronous calls not settled yet.
  #inFlight = new Set();
  // close()'s promise while it waits for them.
  #closing = null;

  background(layer) {
    const handle = this.#live('background');
    const record = layerRecord(layer, 'background', 'layer');
    return checked(kq.mediaConfluenceAddBackImg(handle, record), 'mediaConfluenceAddBackImg');
  }

  compose(layers) {
    const handle = this.#live('compose');
    const records = layerRecords(layers, 'compose');
    return composed(kq.mediaConfluenceProc(handle, records), records.length);
  }

  // The library's answer as it gives it; '' when there is none yet.
  picture() {
    return kq.mediaConfluenceGetJpg(this.#live('picture'));
  }

  // The picture as bytes: the library's data: URL decoded.
  jpeg() {
    return jpegOf(this.picture(), 'jpeg');
  }

  // compose(layers) on the composition's own thread: resolves with the status.
  composeAsync(layers) {
    return this.#submit('composeAsync', COMPOSE, layers);
  }

  // picture() on the composition's own thread: resolves with the answer.
  pictureAsync() {
    return this.#submit('pictureAsync', PICTURE);
  }

  // jpeg() on the composition's own thread, where a base64 data: URL is
  // decoded: resolves with the bytes.
  jpegAsync() {
    return this.#submit('jpegAsync', PICTURE | DECODE_PICTURE);
  }

  // composeAsync(layers), then jpegAsync(), as one call.
  renderAsync(layers) {
    return this.#submit('renderAsync', COMPOSE | PICTURE | DECODE_PICTURE, layers);
  }

  /** True from close() (or the context's close) on. */
  get closed() {
    return this.#closing !== null || super.closed;
  }

  // Waits for the asynchronous calls in flight, then releases (their events
  // and 'close' follow, then the promise settles). No call is taken
  // meanwhile.
  close() {
    if (this.#closing) return this.#closing;
    if (this.#inFlight.size === 0) return super.close();
    this.#closing = Promise.allSettled([...this.#inFlight]).then(() => super.close());
    return this.#closing;
  }

  // The handle, or the closed error from close() on.
  #live(method) {
    if (this.#closing) throw closedError(this[kCore].kind, method);
    return liveHandle(this, method);
  }

  // Every error, the checks' included, comes as the promise's rejection.
  #submit(method, steps, layers) {
    let queued;
    let count = 0;
    if (!exitGuarded) {
      exitGuarded = true;
      guardProcessExit();
    }
    try {
      const handle = this.#live(method);
      const records = steps & COMPOSE ? layerRecords(layers, method) : undefined;
      if (records) count = records.length;
      queued = composeSubmit(handle, records, steps);
    } catch (error) {
      return Promise.reject(error);
    }
    const kind = this[kCore].kind;
    const inFlight = this.#inFlight;
    inFlight.add(queued);
    const settled = () => inFlight.delete(queued);
    queued.then(settled, settled);
    return queued.then((value) => {
      // null: the composition was released before the call's turn came.
      if (value === null) throw closedError(kind, method);
      if (typeof value === 'number') return composed(value, count);
      // A string the addon did not decode: one that is no base64 data: URL.
      return steps & DECODE_PICTURE && typeof value === 'string' ? jpegOf(value, method) : value;
    });
  }
}

module.exports = { Composition };
