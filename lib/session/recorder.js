'use strict';
// Recorder: bytes handed to the library's recorder.
const kq = require('../../index.js');
const { checked } = require('./errors');
const { integer } = require('./checks');
const { lendFor } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { recorderWriteStream } = require('./streams');
const { kCore } = require('./internal');

const { mediaRecoderWrite } = kq;

class Recorder extends MediaInstance {
  static traits = { kind: 'recorder', init: 'mediaRecoderInit', done: kq.mediaRecoderDone, config: true };

  // Hands the first `length` bytes of `data` (all of it by default).
  write(data, length) {
    const handle = liveHandle(this, 'write');
    const buffer = lendFor(this[kCore], data, 'write');
    const n = length === undefined ? buffer.byteLength : integer(length, 'length', 'write');
    return checked(mediaRecoderWrite(handle, buffer, n), 'mediaRecoderWrite');
  }

  // A Writable whose chunks go to write() (see recorderWriteStream).
  createWriteStream(options = {}) {
    return recorderWriteStream(this, options);
  }
}

module.exports = { Recorder };
