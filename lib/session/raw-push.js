'use strict';
// RawPush: pictures and samples pushed into the library. Every size the
// library will read by is checked against the memory it is lent, so no call
// can make it read past that memory.
const fs = require('node:fs');
const kq = require('../../index.js');
const { KqMediaError, checked } = require('./errors');
const { integer, passValue, typeError, sizeError, INT32_MAX } = require('./checks');
const { lendFor, memoryOf, takeOver, lendFrame, recycleFrame } = require('./memory');
const { MediaInstance, liveHandle } = require('./instance');
const { frameStream } = require('./streams');
const { kCore, kSubmit } = require('./internal');

const { mediaRawSetRGBA, mediaRawSetJpg, mediaRawSetPCM, mediaRawSetYUV } = kq;
// The addon's private entry (src/instances/job.h): queues one push on the
// raw push's own thread and gives its promise.
const { pushSubmit, steps: STEPS } = kq[Symbol.for('kqmedia/session')];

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
    const buffer = data === core.lastView ? core.lastBuffer : lendFor(core, data, 'pushRgba', 'data');
    if (typeof picture !== 'object' || picture === null) named(picture, 'pushRgba', 'picture', RGBA_SHAPE);
    const { width, height, pass } = picture;
    let { stride } = picture;
    if (stride === undefined) stride = 4 * width;
    // int32 and not negative, each; a number that is no whole int32 fails `(x | 0) === x`.
    if ((width | 0) !== width || (height | 0) !== height || (stride | 0) !== stride ||
        (width | height) < 0 || stride < 4 * width || (height !== 0 && (height - 1) * stride + 4 * width > buffer.byteLength) ||
        (pass !== undefined && !Number.isSafeInteger(pass))) {
      checkRgba(picture, buffer);
    }
    const status = mediaRawSetRGBA(handle, buffer, width, height, stride, pass === undefined ? 0 : pass);
    if (status < 0) throw new KqMediaError('mediaRawSetRGBA', status);
    return status;
  }

  // The library is lent exactly the picture's bytes.
  pushJpeg(data, picture) {
    const handle = liveHandle(this, 'pushJpeg');
    const buffer = lendFor(this[kCore], data, 'pushJpeg', 'data');
    const pass = jpegPass(picture, buffer, 'pushJpeg');
    return checked(mediaRawSetJpg(handle, buffer, buffer.byteLength, pass), 'mediaRawSetJpg');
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
    const { sampleRate, channels, bits, pass } = pcmFormat(format, buffer, 'pushPcm');
    return checked(mediaRawSetPCM(handle, buffer, sampleRate, channels, bits, pass), 'mediaRawSetPCM');
  }

  // The pushes on the raw push's own thread, in call order: each resolves
  // with the status, and rejects with the error of its synchronous twin. The
  // data is taken over (see takeOver in memory.js): a whole ArrayBuffer, or
  // a view covering one, is detached from the caller without a copy; a view
  // of part of a buffer is copied before the call returns.
  pushRgbaAsync(data, picture) {
    // The closures hold the core, not the wrapper (see kSubmit).
    const core = this[kCore];
    return this[kSubmit]('pushRgbaAsync', (handle) => {
      const memory = memoryOf(data, 'pushRgbaAsync', 'data');
      named(picture, 'pushRgbaAsync', 'picture', RGBA_SHAPE);
      const { width, height, stride, pass } = checkRgba(picture, memory, 'pushRgbaAsync');
      const given = takeOver(data);
      return recycleFrame(core, given, pushSubmit(handle, STEPS.pushRgba, given.data, given.taken, width, height, stride, pass));
    }, (status) => {
      if (status < 0) throw new KqMediaError('mediaRawSetRGBA', status);
      return status;
    });
  }

  pushJpegAsync(data, picture) {
    // The closures hold the core, not the wrapper (see kSubmit).
    const core = this[kCore];
    return this[kSubmit]('pushJpegAsync', (handle) => {
      const memory = memoryOf(data, 'pushJpegAsync', 'data');
      const pass = jpegPass(picture, memory, 'pushJpegAsync');
      // Read before the memory is taken over, which detaches the caller's.
      const length = memory.byteLength;
      const given = takeOver(data);
      return recycleFrame(core, given, pushSubmit(handle, STEPS.pushJpeg, given.data, given.taken, length, 0, 0, pass));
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
    // The closures hold the core, not the wrapper (see kSubmit).
    const core = this[kCore];
    return this[kSubmit]('pushPcmAsync', (handle) => {
      const memory = memoryOf(data, 'pushPcmAsync', 'data');
      const { sampleRate, channels, bits, pass } = pcmFormat(format, memory, 'pushPcmAsync');
      const given = takeOver(data);
      return recycleFrame(core, given, pushSubmit(handle, STEPS.pushPcm, given.data, given.taken, sampleRate, channels, bits, pass));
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

// Throws what is wrong with an RGBA picture that the short path refused;
// else its numbers, the defaults filled in.
function checkRgba(picture, buffer, method = 'pushRgba') {
  const { width, height, stride, pass } = picture;
  integer(width, method, 'width', 0, INT32_MAX);
  integer(height, method, 'height', 0, INT32_MAX);
  const rowBytes = 4 * width;
  const step = stride === undefined ? rowBytes : integer(stride, method, 'stride', Math.min(rowBytes, INT32_MAX), INT32_MAX);
  const spans = height === 0 ? 0 : (height - 1) * step + rowBytes;
  if (spans > buffer.byteLength) {
    throw sizeError(method, `a ${width} × ${height} picture with a stride of ${step} spans ${spans} bytes, ` +
      `past the ${buffer.byteLength} bytes of data`);
  }
  const passed = passValue(pass, method);
  // A stride that the default made too large for 32 bits.
  integer(step, method, 'stride', rowBytes, INT32_MAX);
  return { width, height, stride: step, pass: passed };
}

// A JPEG push's pass value; the picture's bytes are the library's length.
function jpegPass(picture, buffer, method) {
  const pass = picture === undefined ? 0 : passValue(named(picture, method, 'options', '{ pass? }').pass, method);
  if (buffer.byteLength > INT32_MAX) {
    throw sizeError(method, `data has ${buffer.byteLength} bytes, more than the ${INT32_MAX} the library takes`);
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

function pcmFormat(format, buffer, method) {
  const { sampleRate, channels, bits, pass } = named(format, method, 'format', '{ sampleRate, channels, bits, pass? }');
  integer(sampleRate, method, 'sampleRate', 1, INT32_MAX);
  integer(channels, method, 'channels', 1, INT32_MAX);
  integer(bits, method, 'bits', 1, INT32_MAX);
  const bytes = buffer.byteLength;
  if (bytes % 4 !== 0 || bytes / 4 > INT32_MAX) {
    throw sizeError(method, `data has ${bytes} bytes; the library takes whole 4-byte units, ` +
      `at most ${INT32_MAX} of them`);
  }
  return { sampleRate, channels, bits, pass: passValue(pass, method) };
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
