'use strict';
// Composition: layers composed by the library into one picture.
const kq = require('../../index.js');
const { checked } = require('./errors');
const { typeError } = require('./checks');
const { layerRecord } = require('./layers');
const { decodeDataUrl } = require('./data-url');
const { MediaInstance, liveHandle } = require('./instance');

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
    if (!Array.isArray(layers)) throw typeError('compose', 'layers', 'an array of layers', layers);
    const records = new Array(layers.length);
    for (let i = 0; i < layers.length; i++) records[i] = layerRecord(layers[i], 'compose', `layers[${i}]`);
    return checked(kq.mediaConfluenceProc(handle, records), 'mediaConfluenceProc');
  }

  // The library's answer as it gives it; '' when there is none yet.
  picture() {
    return kq.mediaConfluenceGetJpg(liveHandle(this, 'picture'));
  }

  // The picture as bytes: the library's data: URL decoded. Before the
  // library has a picture this throws, rather than give bytes that are no
  // picture (an empty file written as a JPEG).
  jpeg() {
    const answer = this.picture();
    if (answer === '') {
      const error = new Error('jpeg: the library has no picture yet; compose() one first');
      error.code = 'ERR_KQMEDIA_NO_PICTURE';
      throw error;
    }
    if (!answer.startsWith('data:')) {
      const error = new Error(`jpeg: the library's picture answer is not a data: URL (it starts ${JSON.stringify(answer.slice(0, 30))}); ` +
        'picture() gives it as it is');
      error.code = 'ERR_KQMEDIA_PICTURE';
      throw error;
    }
    return decodeDataUrl(answer);
  }
}

module.exports = { Composition };
