'use strict';
// Composition: layers composed by the library into one picture, on the
// JavaScript thread (compose, picture, jpeg) or off it, on a thread of the
// composition's own (composeAsync, pictureAsync, jpegAsync, renderAsync).
const kq = require('./addon');
const { KqMediaError, checked } = require('./errors');
const { typeError } = require('./checks');
const { layerRecord } = require('./layers');
const { decodeDataUrl } = require('./data-url');
const { MediaInstance, liveHandle } = require('./instance');
const { kSubmit } = require('./internal');

// The addon's private entry (src/instances/job.h): queues one job on the
// composition's own thread and gives its promise; the steps it takes.
const { composeSubmit, steps: STEPS } = kq[Symbol.for('kqmedia/session')];
const { compose: COMPOSE, picture: PICTURE, decodePicture: DECODE_PICTURE } = STEPS;

// The records of the layers. For an asynchronous call (`copied`) the addon
// copies every plane before the call returns, so a plane that is a view of
// part of a larger buffer is handed over as it is, not copied here first.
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

function layerRecords(layers, method, copied = false) {
  if (!Array.isArray(layers)) throw typeError(method, 'layers', 'an array of layers', layers);
  const records = new Array(layers.length);
  for (let i = 0; i < layers.length; i++) records[i] = layerRecord(layers[i], method, `layers[${i}]`, copied);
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

  background(layer) {
    const handle = liveHandle(this, 'background');
    const record = layerRecord(layer, 'background', 'layer');
    return checked(kq.mediaConfluenceAddBackImg(handle, record), 'mediaConfluenceAddBackImg');
  }

  compose(layers) {
    const handle = liveHandle(this, 'compose');
    const records = layerRecords(layers, 'compose');
    return composed(kq.mediaConfluenceProc(handle, records), records.length);
  }

  // The library's answer as it gives it; '' when there is none yet.
  picture() {
    return kq.mediaConfluenceGetJpg(liveHandle(this, 'picture'));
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

  // The job's steps on the composition's thread; the layers are read first.
  #submit(method, steps, layers) {
    let count = 0;
    const queue = (handle) => {
      const records = steps & COMPOSE ? layerRecords(layers, method, true) : undefined;
      if (records) count = records.length;
      return composeSubmit(handle, records, steps);
    };
    return this[kSubmit](method, queue, (value) => {
      if (typeof value === 'number') return composed(value, count);
      // A string the addon did not decode: one that is no base64 data: URL.
      return steps & DECODE_PICTURE && typeof value === 'string' ? jpegOf(value, method) : value;
    });
  }
}

module.exports = { Composition };
