'use strict';
// RawPush: pictures and samples pushed into the library. Every size the
// library will read by is checked against the memory it is lent, so no call
// can make it read past that memory.
const fs = require('node:fs');
const kq = require('./addon');
const { KqMediaError, checked } = require('./errors');
const { integer, passValue, typeError, sizeError, INT32_MAX } = require('./checks');
const { lendFor, byteLengthOf, isDetached, memoryOf, takeOver, lendFrame, recycleFrame } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { frameStream } = require('./streams');
const { kCore, kSubmit } = require('./internal');

const { mediaRawSetJpg, mediaRawSetPCM, mediaRawSetYUV } = kq;
// The addon's private entry: mediaRawSetRGBA that measures the buffer itself
// and refuses a picture past it (src/instances/raw_push.h), and the
// submission of one push to the raw push's own thread (src/instances/job.h).
const { pushRgba: pushRgbaMeasured, pushSubmit, steps: STEPS } = kq[Symbol.for('kqmedia/session')];

// The addon's frame source when KQMEDIA_FRAME_SOURCE names none.
const DEFAULT_FRAME_SOURCE = 'E:/video/yuv/1080_1920_736.yuv';
// The largest width × height whose frame (× 3 / 2) the addon reads.
const MAX_YUV_AREA = Math.floor(INT32_MAX / 3);

// The object of named numbers that a push takes.
function named(value, method, name, shape) {
  if (typeof value !== 'object' || value === null) throw typeError(method, name, `an object ${shape}`, value);
  return value;
}

class RawPush extends MediaInstance {
  static traits = {
    kind: 'raw push', method: 'rawPush', init: 'mediaRawInit', entryPoint: 'KQMediaRawInit',
    initLogLine: 'mediaRawInit init err…', done: kq.mediaRawDone, config: true,
  };

  // A width × height picture of 4-byte pixels, `stride` bytes a row (4 ×
  // width by default), read from the first byte of `data`, as the reference
  // library reads its three numbers. The usual call (whole numbers in range,
  // the same Buffer as last time) takes the short path.
  pushRgba(data, picture) {
    const core = this[kCore];
    const handle = core.handle;
    if (handle === 0 || core.closing !== null) liveHandle(this, 'pushRgba');
    let buffer = core.lastBuffer;
    let bytes = core.lastLength;
    if (data !== core.lastView) {
      buffer = lendFor(core, data, 'pushRgba', 'data');
      bytes = byteLengthOf(buffer);
    }
    if (typeof picture !== 'object' || picture === null) named(picture, 'pushRgba', 'picture', RGBA_SHAPE);
    // Each field is read once: the values checked are the values pushed.
    const { width, height, stride: given, pass } = picture;
    const stride = given === undefined ? 4 * width : given;
    // int32 and not negative, each; a number that is no whole int32 fails `(x | 0) === x`.
    if ((width | 0) !== width || (height | 0) !== height || (stride | 0) !== stride ||
        (width | height) < 0 || stride < 4 * width || (height !== 0 && (height - 1) * stride + 4 * width > bytes) ||
        (pass !== undefined && !Number.isSafeInteger(pass))) {
      checkRgba(width, height, given, pass, bytes);
    }
    const status = pushRgbaMeasured(handle, buffer, width, height, stride, pass === undefined ? 0 : pass);
    if (status < 0) throw rgbaError(status, buffer, 'data');
    return status;
  }

  // The library is lent exactly the picture's bytes.
  pushJpeg(data, picture) {
    const handle = liveHandle(this, 'pushJpeg');
    const buffer = lendFor(this[kCore], data, 'pushJpeg', 'data');
    const bytes = byteLengthOf(buffer);
    const pass = jpegPass(picture, bytes, 'pushJpeg');
    return checked(mediaRawSetJpg(handle, buffer, bytes, pass), 'mediaRawSetJpg');
  }

  // The next width × height frame (4:2:0, width × height × 3 / 2 bytes) of
  // the frame source file (KQMEDIA_FRAME_SOURCE).
  pushYuv(frame) {
    const handle = liveHandle(this, 'pushYuv');
    const { width, height, pass } = yuvFrame(frame, 'pushYuv');
    const status = mediaRawSetYUV(handle, width, height, pass);
    if (status < 0) throw yuvError(status, width, height);
    return status;
  }

  // Samples, in whole 4-byte units (the library is told how many), with the
  // format that the reference library reads from the three numbers.
  pushPcm(data, format) {
    const handle = liveHandle(this, 'pushPcm');
    const buffer = lendFor(this[kCore], data, 'pushPcm', 'data');
    const { sampleRate, channels, bits, pass } = pcmFormat(format, byteLengthOf(buffer), 'pushPcm');
    return checked(mediaRawSetPCM(handle, buffer, sampleRate, channels, bits, pass), 'mediaRawSetPCM');
  }

  // The pushes on the raw push's own thread, in call order: each resolves
  // with the status, and rejects with the error of its synchronous twin. The
  // data is taken over (see takeOver in memory.js): a whole ArrayBuffer, or
  // a view covering one, is detached from the caller without a copy; a view
  // of part of a buffer is copied before the call returns. The closures hold
  // the core, not the wrapper (see kSubmit).
  pushRgbaAsync(data, picture) {
    const core = this[kCore];
    return this[kSubmit]('pushRgbaAsync', (handle) => {
      const bytes = memoryOf(data, 'pushRgbaAsync', 'data');
      named(picture, 'pushRgbaAsync', 'picture', RGBA_SHAPE);
      const { width, height, stride: given, pass } = picture;
      const stride = checkRgba(width, height, given, pass, bytes, 'pushRgbaAsync');
      const taken = takeOver(data);
      return recycleFrame(core, taken,
        pushSubmit(handle, STEPS.pushRgba, taken.data, taken.taken, width, height, stride, pass === undefined ? 0 : pass));
    }, (status) => {
      if (status < 0) throw new KqMediaError('mediaRawSetRGBA', status);
      return status;
    });
  }

  pushJpegAsync(data, picture) {
    const core = this[kCore];
    return this[kSubmit]('pushJpegAsync', (handle) => {
      const bytes = memoryOf(data, 'pushJpegAsync', 'data');
      const pass = jpegPass(picture, bytes, 'pushJpegAsync');
      const taken = takeOver(data);
      return recycleFrame(core, taken, pushSubmit(handle, STEPS.pushJpeg, taken.data, taken.taken, bytes, 0, 0, pass));
    }, (status) => checked(status, 'mediaRawSetJpg'));
  }

  pushYuvAsync(frame) {
    let width = 0;
    let height = 0;
    return this[kSubmit]('pushYuvAsync', (handle) => {
      const checkedFrame = yuvFrame(frame, 'pushYuvAsync');
      ({ width, height } = checkedFrame);
      return pushSubmit(handle, STEPS.pushYuv, undefined, false, width, height, 0, checkedFrame.pass);
    }, (status) => {
      if (status < 0) throw yuvError(status, width, height);
      return status;
    });
  }

  pushPcmAsync(data, format) {
    const core = this[kCore];
    return this[kSubmit]('pushPcmAsync', (handle) => {
      const bytes = memoryOf(data, 'pushPcmAsync', 'data');
      const { sampleRate, channels, bits, pass } = pcmFormat(format, bytes, 'pushPcmAsync');
      const taken = takeOver(data);
      return recycleFrame(core, taken,
        pushSubmit(handle, STEPS.pushPcm, taken.data, taken.taken, sampleRate, channels, bits, pass));
    }, (status) => checked(status, 'mediaRawSetPCM'));
  }

  // A Buffer of `byteLength` bytes over an ArrayBuffer of its own, for the
  // next frame of an asynchronous push, which takes it over: memory of an
  // earlier push whose call has settled when there is such (its bytes are
  // that frame's), else fresh (zero-filled).
  frameBuffer(byteLength) {
    liveHandle(this, 'frameBuffer');
    return lendFrame(this[kCore], integer(byteLength, 'frameBuffer', 'byteLength', 0));
  }

  // A Writable of frames, each pushed with the asynchronous push of its
  // kind (see frameStream in streams.js).
  createFrameStream(shape) {
    liveHandle(this, 'createFrameStream');
    return frameStream(this, shape);
  }
}

const RGBA_SHAPE = '{ width, height, stride?, pass? }';

// Throws what is wrong with an RGBA picture that the short path refused,
// from the values it read; else the stride, the default filled in.
function checkRgba(width, height, stride, pass, bytes, method = 'pushRgba') {
  integer(width, method, 'width', 0, INT32_MAX);
  integer(height, method, 'height', 0, INT32_MAX);
  const rowBytes = 4 * width;
  const step = stride === undefined ? rowBytes : integer(stride, method, 'stride', Math.min(rowBytes, INT32_MAX), INT32_MAX);
  const spans = height === 0 ? 0 : (height - 1) * step + rowBytes;
  if (spans > bytes) {
    throw sizeError(method, `a ${width} × ${height} picture with a stride of ${step} spans ${spans} bytes, ` +
      `past the ${bytes} bytes of data`);
  }
  passValue(pass, method);
  // A stride that the default made too large for 32 bits.
  return integer(step, method, 'stride', rowBytes, INT32_MAX);
}

// A JPEG push's pass value; the picture's bytes are the library's length.
function jpegPass(picture, bytes, method) {
  const pass = picture === undefined ? 0 : passValue(named(picture, method, 'options', '{ pass? }').pass, method);
  if (bytes > INT32_MAX) {
    throw sizeError(method, `data has ${bytes} bytes, more than the ${INT32_MAX} the library takes`);
  }
  return pass;
}

function yuvFrame(frame, method) {
  const { width, height, pass } = named(frame, method, 'frame', '{ width, height, pass? }');
  integer(width, method, 'width', 0, INT32_MAX);
  integer(height, method, 'height', 0, INT32_MAX);
  if (width * height > MAX_YUV_AREA) {
    throw sizeError(method, `a ${width} × ${height} frame is larger than the addon reads ` +
      `(width × height at most ${MAX_YUV_AREA})`);
  }
  return { width, height, pass: passValue(pass, method) };
}

// Each field is read once: the values checked are the values pushed.
function pcmFormat(format, bytes, method) {
  const { sampleRate, channels, bits, pass } = named(format, method, 'format', '{ sampleRate, channels, bits, pass? }');
  integer(sampleRate, method, 'sampleRate', 1, INT32_MAX);
  integer(channels, method, 'channels', 1, INT32_MAX);
  integer(bits, method, 'bits', 1, INT32_MAX);
  if (bytes % 4 !== 0 || bytes / 4 > INT32_MAX) {
    throw sizeError(method, `data has ${bytes} bytes; the library takes whole 4-byte units, ` +
      `at most ${INT32_MAX} of them`);
  }
  return { sampleRate, channels, bits, pass: passValue(pass, method) };
}

// A failed RGBA push: the remembered view's buffer detached since, the
// addon's own measure of the buffer (which the layer's checks leave nothing
// to refuse), or the library's answer.
function rgbaError(status, buffer, name) {
  if (isDetached(buffer)) {
    const error = new TypeError(`pushRgba: ${name} must be an ArrayBuffer, a TypedArray, a Buffer or a DataView ` +
      'with its memory, got a detached one');
    error.code = 'ERR_INVALID_ARG_TYPE';
    return error;
  }
  return new KqMediaError('mediaRawSetRGBA', status);
}

// A failed YUV push: the addon refuses it when its frame source file cannot
// be opened or holds no whole frame (it reads the file before the library is
// called); otherwise the library answered.
function yuvError(status, width, height) {
  const path = process.env.KQMEDIA_FRAME_SOURCE || DEFAULT_FRAME_SOURCE;
  const frameBytes = Math.floor((width * height * 3) / 2);
  let size = -1;
  try {
    size = fs.statSync(path).size;
  } catch {
    // Not there: the addon could not open it.
  }
  if (size < 0) {
    return new KqMediaError('mediaRawSetYUV', status, {
      refusedBy: 'addon', detail: `the frame source file ${JSON.stringify(path)} cannot be opened`,
      logLine: `setYUV open error ${path}`,
    });
  }
  if (size < frameBytes) {
    return new KqMediaError('mediaRawSetYUV', status, {
      refusedBy: 'addon', detail: `the frame source file ${JSON.stringify(path)} (${size} bytes) holds no whole ` +
        `${width} × ${height} frame of ${frameBytes} bytes`,
      logLine: `setYUV read error ${frameBytes}`,
    });
  }
  return new KqMediaError('mediaRawSetYUV', status);
}

module.exports = { RawPush };
