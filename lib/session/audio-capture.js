'use strict';
// AudioCapture: the library's capture devices, read into memory or a stream.
const kq = require('./addon');
const { checked } = require('./errors');
const { string, options } = require('./checks');
const { lend, copyBack, byteLengthOf } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { captureReadStream } = require('./streams');
const { kOpen } = require('./internal');

class AudioCapture extends MediaInstance {
  static traits = {
    kind: 'audio capture', method: 'audioCapture', init: 'mediaAudCapInit', entryPoint: 'KQMediaAudCapInit',
    initLogLine: 'init error', done: kq.mediaAudCapDone, config: false,
  };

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
    string(device, 'start', 'device');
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
    const lent = lend(buffer, 'read', 'buffer');
    let values = { first: 0, second: 0 };
    const status = kq.mediaAudCapRead(handle, lent, (first, second) => { values = { first, second }; });
    checked(status, 'mediaAudCapRead');
    copyBack(buffer, lent, byteLengthOf(lent));
    return values;
  }

  // A Readable of the captured bytes (see captureReadStream).
  stream(streamOptions) {
    liveHandle(this, 'stream');
    return captureReadStream(this, options(streamOptions, 'stream'));
  }
}

module.exports = { AudioCapture };
