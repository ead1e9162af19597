'use strict';
// RawPush: pictures and samples pushed into the library.
const kq = require('../../index.js');
const { checked } = require('./errors');
const { integer } = require('./checks');
const { lendFor } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { kCore } = require('./internal');

const { mediaRawSetRGBA, mediaRawSetJpg, mediaRawSetPCM } = kq;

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

module.exports = { RawPush };
