'use strict';
// Composition: layers composed by the library into one picture, on the
// JavaScript thread (compose, picture) or off it (composeAsync, pictureAsync,
// renderAsync).
const kq = require('../../index.js');
const { checked, closedError } = require('./errors');
const { describe } = require('./checks');
const { layerRecord } = require('./layers');
const { decodeDataUrl } = require('./data-url');
const { MediaInstance, liveHandle } = require('./instance');
const { kCore } = require('./internal');

// The addon's private entry beside the twenty (src/composition/compose_async.h):
// it queues one job on the composition's own thread and returns its promise.
const submit = kq[Symbol.for('kqmedia.compose')];
const COMPOSE = 1;
const PICTURE = 2;
const DECODE_PICTURE = 8;

function layerRecords(layers, operation) {
  if (!Array.isArray(layers)) throw new TypeError(`${operation}: expected an array of layers, got ${describe(layers)}`);
  const records = new Array(layers.length);
  for (let i = 0; i < layers.length; i++) records[i] = layerRecord(layers[i], `layers[${i}]`);
  return records;
}

// The JPEG of a picture answer that the addon did not decode: one that is
// not a base64 data: URL.
function pictureBytes(answer) {
  return answer.startsWith('data:') ? decodeDataUrl(answer) : Buffer.from(answer, 'utf8');
}

class Composition extends MediaInstance {
  static traits = { kind: 'composition', init: 'mediaConfluenceInit', done: kq.mediaConfluenceDone, config: true };

  // The promises of the asynchronous calls not settled yet.
  #inFlight = new Set();

  background(layer) {
    const handle = liveHandle(this, 'background');
    const record = layerRecord(layer, 'background');
    return checked(kq.mediaConfluenceAddBackImg(handle, record), 'mediaConfluenceAddBackImg');
  }

  compose(layers) {
    const handle = liveHandle(this, 'compose');
    return checked(kq.mediaConfluenceProc(handle, layerRecords(layers, 'compose')), 'mediaConfluenceProc');
  }

  // The library's answer as it gives it; '' when there is none yet.
  picture() {
    return kq.mediaConfluenceGetJpg(liveHandle(this, 'picture'));
  }

  // compose(layers) on the composition's own thread: resolves with the status.
  composeAsync(layers) {
    return this.#submit('composeAsync', COMPOSE, layers);
  }

  // picture() on the composition's own thread: resolves with the answer.
  pictureAsync() {
    return this.#submit('pictureAsync', PICTURE);
  }

  // compose(layers), then the picture's JPEG as a Buffer, in one call on the
  // composition's own thread (a base64 data: URL answer is decoded there).
  renderAsync(layers) {
    return this.#submit('renderAsync', COMPOSE | PICTURE | DECODE_PICTURE, layers);
  }

  // Every error, the checks' included, comes as the promise's rejection.
  #submit(operation, steps, layers) {
    let queued;
    try {
      const handle = liveHandle(this, operation);
      queued = submit(handle, steps & COMPOSE ? layerRecords(layers, operation) : undefined, steps);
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
      if (value === null) throw closedError(kind, operation);
      if (typeof value === 'number') return checked(value, 'mediaConfluenceProc');
      return steps & DECODE_PICTURE && typeof value === 'string' ? pictureBytes(value) : value;
    });
  }
}

module.exports = { Composition };
