'use strict';
// Recorder: bytes handed to the library's recorder.
const kq = require('./addon');
const { checked } = require('./errors');
const { integer, options, INT32_MAX } = require('./checks');
const { lendFor, byteLengthOf } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { recorderWriteStream } = require('./streams');
const { kCore } = require('./internal');

const { mediaRecoderWrite } = kq;

class Recorder extends MediaInstance {
  static traits = {
    kind: 'recorder', method: 'recorder', init: 'mediaRecoderInit', entryPoint: 'KQMediaRecorderInit',
    initLogLine: 'mediaRecoderInit init err…', done: kq.mediaRecoderDone, config: true,
  };

  // Hands the first `length` bytes of `data` (all of them by default).
  write(data, block) {
    const handle = liveHandle(this, 'write');
    const buffer = lendFor(this[kCore], data, 'write', 'data');
    const bytes = byteLengthOf(buffer);
    let length = bytes;
    if (block !== undefined) {
      const given = options(block, 'write', 'options').length;
      if (given !== undefined) length = integer(given, 'write', 'length', 0, Math.min(bytes, INT32_MAX));
    }
    if (length > INT32_MAX) integer(length, 'write', 'length', 0, INT32_MAX);
    return checked(mediaRecoderWrite(handle, buffer, length), 'mediaRecoderWrite');
  }

  // A Writable whose chunks go to write() (see recorderWriteStream).
  createWriteStream(streamOptions) {
    liveHandle(this, 'createWriteStream');
    return recorderWriteStream(this, options(streamOptions, 'createWriteStream'));
  }
}

module.exports = { Recorder };
