'use strict';
// Composition: layers composed by the library into one picture.
const kq = require('../../index.js');
const { checked } = require('./errors');
const { describe } = require('./checks');
const { layerRecord } = require('./layers');
const { MediaInstance, liveHandle } = require('./instance');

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

module.exports = { Composition };
