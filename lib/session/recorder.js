'use strict';
// Recorder: bytes handed to the library's recorder.
const kq = require('./addon');
const { checked } = require('./errors');
const { integer, options, INT32_MAX } = require('./checks');
const { lendFor, byteLengthOf, memoryOf, takeOver } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { recorderWriteStream } = require('./streams');
const { kCore, kSubmit } = require('./internal');

const { mediaRecoderWrite } = kq;
// The addon's private entry (src/instances/job.h): queues one write on the
// recorder's own thread and gives its promise.
const { pushSubmit, steps: STEPS } = kq[Symbol.for('kqmedia/session')];

// The bytes of a block that the library is handed.
function blockLength(bytes, block, method) {
  let length = bytes;
  if (block !== undefined) {
    const given = options(block, method, 'options').length;
    if (given !== undefined) length = integer(given, method, 'length', 0, Math.min(bytes, INT32_MAX));
  }
  if (length > INT32_MAX) integer(length, method, 'length', 0, INT32_MAX);
  return length;
}

// writeAsync() of a recorder, with its data taken over (`take`, see
// takeOver in memory.js) or copied by the addon before the call returns.
function writeOnThread(recorder, data, block, method, take) {
  return recorder[kSubmit](method, (handle) => {
    const length = blockLength(memoryOf(data, method, 'data'), block, method);
    const given = take ? takeOver(data) : { data: ArrayBuffer.isView(data) ? data : new Uint8Array(data), taken: false };
    return pushSubmit(handle, STEPS.write, given.data, given.taken, length, 0, 0, 0);
  }, (status) => checked(status, 'mediaRecoderWrite'));
}

class Recorder extends MediaInstance {
  static traits = {
    kind: 'recorder', method: 'recorder', init: 'mediaRecoderInit', entryPoint: 'KQMediaRecorderInit',
    initLogLine: 'mediaRecoderInit init err…', done: kq.mediaRecoderDone, config: true,
  };

  // Hands the first `length` bytes of `data` (all of them by default).
  write(data, block) {
    const handle = liveHandle(this, 'write');
    const buffer = lendFor(this[kCore], data, 'write', 'data');
    const length = blockLength(byteLengthOf(buffer), block, 'write');
    return checked(mediaRecoderWrite(handle, buffer, length), 'mediaRecoderWrite');
  }

  // write() on the recorder's own thread, in call order: resolves with the
  // status, rejects with write()'s errors. The data is taken over as the
  // raw push's asynchronous pushes take theirs.
  writeAsync(data, block) {
    return writeOnThread(this, data, block, 'writeAsync', true);
  }

  // A Writable whose chunks go to the recorder's thread (see
  // recorderWriteStream); a chunk is copied there, not taken over, since a
  // stream's chunk may be shared (one readable piped into two writables).
  createWriteStream(streamOptions) {
    liveHandle(this, 'createWriteStream');
    const write = (chunk) => writeOnThread(this, chunk, undefined, 'write', false);
    return recorderWriteStream(this, write, options(streamOptions, 'createWriteStream'));
  }
}

module.exports = { Recorder };
