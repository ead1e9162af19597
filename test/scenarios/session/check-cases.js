'use strict';
// The checks of the layer, a row each, which the check test
// (session-checks.test.js) and its scenario (checks.js) share: the call, made
// with the scenario's instances and in this order; the error it must throw
// (its name and code; null: it must not throw); the start of the error's
// message, a regular expression; and the entry points the call reached
// (none).
const T = ['TypeError', 'ERR_INVALID_ARG_TYPE'];
const R = ['RangeError', 'ERR_OUT_OF_RANGE'];
const S = ['KqMediaError', 'ERR_KQMEDIA_STATUS'];

// A view whose memory has gone (transferred away).
const detached = (view) => {
  structuredClone(view.buffer, { transfer: [view.buffer] });
  return view;
};
// A 2 × 2 YUV layer with the Y plane given.
const layerOf = (pY) => ({ srcWidth: 2, srcHeight: 2, nYStride: 2, nUStride: 1, nVStride: 1, pY,
  pU: new Uint8Array(1), pV: new Uint8Array(1) });

module.exports = {
  rgbaPastBuffer: [({ raw }) => raw.pushRgba(Buffer.alloc(16), { width: 64, height: 48, stride: 256 }),
    R, 'pushRgba: a 64 × 48 picture with a stride of 256 spans 12288 bytes, past the 16 bytes of data'],
  rgba720pAs1080p: [({ raw, frame720p }) => raw.pushRgba(frame720p, { width: 1920, height: 1080, stride: 7680 }),
    R, 'pushRgba: a 1920 × 1080 picture with a stride of 7680 spans 8294400 bytes, past the 3686400 bytes'],
  rgbaStrideBelowRow: [({ raw }) => raw.pushRgba(Buffer.alloc(64), { width: 4, height: 1, stride: 15 }),
    R, 'pushRgba: stride must be an integer from 16 to 2147483647, got the number 15'],
  rgbaPositional: [({ raw, frame720p }) => raw.pushRgba(frame720p, 1920, 1080, 7680),
    T, 'pushRgba: picture must be an object { width, height, stride\\?, pass\\? }, got the number 1920'],
  rgbaNoNumbers: [({ raw }) => raw.pushRgba(Buffer.alloc(16)),
    T, 'pushRgba: picture must be an object .*, got undefined'],
  rgbaFraction: [({ raw }) => raw.pushRgba(Buffer.alloc(16), { width: 2.5, height: 2, stride: 8 }),
    R, 'pushRgba: width must be an integer from 0 to 2147483647, got the number 2.5'],
  rgbaWidthString: [({ raw }) => raw.pushRgba(Buffer.alloc(16), { width: '2', height: 2 }),
    T, 'pushRgba: width must be an integer \\(a number\\), got the string "2"'],
  // (height − 1) × stride + 4 × width = 2 × 12 + 8 bytes.
  rgbaExact: [({ raw }) => raw.pushRgba(Buffer.alloc(32), { width: 2, height: 3, stride: 12, pass: 7 }),
    null, null, ['KQMediaRawSetRGBA']],
  rgbaOneShort: [({ raw }) => raw.pushRgba(Buffer.alloc(31), { width: 2, height: 3, stride: 12 }),
    R, 'pushRgba: a 2 × 3 picture with a stride of 12 spans 32 bytes, past the 31 bytes of data'],
  rgbaDefaultStride: [({ raw }) => raw.pushRgba(Buffer.alloc(2 * 3 * 4), { width: 2, height: 3 }),
    null, null, ['KQMediaRawSetRGBA']],
  passString: [({ raw }) => raw.pushJpeg(Buffer.alloc(4), { pass: '10' }),
    T, 'pushJpeg: pass must be an integer \\(a number\\), got the string "10"'],
  passBigint: [({ raw }) => raw.pushJpeg(Buffer.alloc(4), { pass: 10n }),
    T, 'pushJpeg: pass must be an integer \\(a number\\), got the bigint 10n'],
  passNaN: [({ raw }) => raw.pushJpeg(Buffer.alloc(4), { pass: NaN }),
    R, 'pushJpeg: pass must be an integer from -9007199254740991 to 9007199254740991, got the number NaN'],
  pcmRateString: [({ raw, pcm }) => raw.pushPcm(pcm, { sampleRate: '48000', channels: 2, bits: 16 }),
    T, 'pushPcm: sampleRate must be an integer \\(a number\\), got the string "48000"'],
  pcmPositional: [({ raw, pcm }) => raw.pushPcm(pcm, 48000, 2, 16),
    T, 'pushPcm: format must be an object { sampleRate, channels, bits, pass\\? }, got the number 48000'],
  pcmPartialUnit: [({ raw }) => raw.pushPcm(Buffer.alloc(6), { sampleRate: 48000, channels: 1, bits: 8 }),
    R, 'pushPcm: data has 6 bytes; the library takes whole 4-byte units'],
  pcmNoChannels: [({ raw, pcm }) => raw.pushPcm(pcm, { sampleRate: 48000, channels: 0, bits: 16 }),
    R, 'pushPcm: channels must be an integer from 1 to 2147483647, got the number 0'],
  yuvFraction: [({ raw }) => raw.pushYuv({ width: 64.5, height: 48 }),
    R, 'pushYuv: width must be an integer from 0 to 2147483647, got the number 64.5'],
  yuvPositional: [({ raw }) => raw.pushYuv(64, 48),
    T, 'pushYuv: frame must be an object { width, height, pass\\? }, got the number 64'],
  yuvTooLarge: [({ raw }) => raw.pushYuv({ width: 100000, height: 100000 }),
    R, 'pushYuv: a 100000 × 100000 frame is larger than the addon reads'],
  // The addon reads the frame source before it would call the library.
  yuvNoFrameSource: [({ raw }) => raw.pushYuv({ width: 4, height: 2 }),
    S, 'mediaRaw[sS]etYUV failed with status -1: the frame source file ".*no-frames.yuv" cannot be ' +
      'opened\\. The addon refused the call before the library \\(log line "setYUV open error .*no-frames.yuv"\\)', []],
  jpegArray: [({ raw }) => raw.pushJpeg([1, 2, 3]),
    T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got an array'],
  jpegNullFirst: [({ freshRaw }) => freshRaw.pushJpeg(null),
    T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got null'],
  rgbaNullFirst: [({ freshRaw }) => freshRaw.pushRgba(null, { width: 1, height: 1 }),
    T, 'pushRgba: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got null'],
  writeNullFirst: [({ freshRec }) => freshRec.write(null),
    T, 'write: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got null'],
  jpegRefused: [({ raw }) => raw.pushJpeg(Buffer.alloc(4)),
    S, 'mediaRawSetJpg failed with status -5\\. The library answered it\\.', ['KQMediaRawSetJpg']],
  writeNegative: [({ rec }) => rec.write(Buffer.alloc(10), { length: -1 }),
    R, 'write: length must be an integer from 0 to 10, got the number -1'],
  writePastBuffer: [({ rec }) => rec.write(Buffer.alloc(10), { length: 11 }),
    R, 'write: length must be an integer from 0 to 10, got the number 11'],
  writePositional: [({ rec }) => rec.write(Buffer.alloc(10), 3),
    T, 'write: options must be an object, got the number 3'],
  startNumber: [({ cap }) => cap.start(1),
    T, 'start: device must be a string, got the number 1'],
  readString: [({ cap }) => cap.read('buffer'),
    T, 'read: buffer must be an ArrayBuffer, .*, got the string "buffer"'],
  streamChunk: [({ cap }) => cap.stream({ chunkBytes: 2 }),
    R, 'stream: chunkBytes must be an integer from 4 to 2147483647, got the number 2'],
  streamSignal: [({ cap }) => cap.stream({ signal: {} }),
    T, 'stream: signal must be an AbortSignal, got an object'],
  composeObject: [({ comp }) => comp.compose({}),
    T, 'compose: layers must be an array of layers, got an object'],
  // No bytes that are no picture.
  jpegNoPicture: [({ comp }) => comp.jpeg(),
    ['Error', 'ERR_KQMEDIA_NO_PICTURE'], 'jpeg: the library has no picture yet', ['KQMediaCombineGetJpg']],
  openLibPath: [({ open }) => open({ libPath: 5 }),
    T, 'open: libPath must be a string, got the number 5'],
  openParam: [({ open, lib }) => open({ libPath: lib.main, contextParam: 1.5 }),
    R, 'open: contextParam must be an integer from -2147483648 to 2147483647, got the number 1.5'],
  openArray: [({ open }) => open([]),
    T, 'open: options must be an object with libPath, got an array'],
  rawPushConfig: [({ ctx }) => ctx.rawPush(7),
    T, 'rawPush: the configuration must be a string or an object, got the number 7'],
  audioCaptureConfig: [({ ctx }) => ctx.audioCapture('{}'),
    T, 'audioCapture: its argument must be absent \\(capture takes no configuration\\), got the string "{}"'],
  // The library refused the configuration; the message shows it.
  initTypo: [({ ctx }) => ctx.rawPush({ vidoe: 'x.y4m' }),
    S, 'mediaRawInit gave no instance: the library\'s KQMediaRawInit refused the configuration ' +
      '\\{"vidoe":"x.y4m"\\}\\. The library answered it \\(log line "mediaRawInit init err…"\\)\\. The diagnostic log is off',
    ['KQMediaRawInit', 'KQMediaRawDown']],
  // What the picture and the memory really are, read once.
  rgbaHeightGetter: [({ raw }) => {
    let reads = 0;
    return raw.pushRgba(Buffer.alloc(64), { width: 4, stride: 16, get height() { return reads++ ? 4 : 16384; } });
  }, R, 'pushRgba: a 4 × 16384 picture with a stride of 16 spans 262144 bytes, past the 64 bytes of data'],
  rgbaOwnByteLength: [({ raw }) => raw.pushRgba(Object.defineProperty(new ArrayBuffer(64), 'byteLength', { value: 2 ** 30 }),
    { width: 4096, height: 4096 }), R, 'pushRgba: a 4096 × 4096 picture with a stride of 16384 spans 67108864 bytes, past the 64 bytes'],
  // Memory without its bytes, or an object that only looks like memory.
  jpegDetachedView: [({ freshRaw }) => freshRaw.pushJpeg(detached(new DataView(new ArrayBuffer(8)))),
    T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView with its memory, got a detached one'],
  writeDetachedView: [({ freshRec }) => freshRec.write(detached(new DataView(new ArrayBuffer(8)))),
    T, 'write: data must be .* with its memory, got a detached one'],
  readDetachedView: [({ cap }) => cap.read(detached(new DataView(new ArrayBuffer(8)))),
    T, 'read: buffer must be .* with its memory, got a detached one'],
  composeDetachedView: [({ comp }) => comp.compose([layerOf(detached(new DataView(new ArrayBuffer(4))))]),
    T, 'compose: layers\\[0\\]\\.pY must be .* with its memory, got a detached one'],
  composeDetachedPlane: [({ comp }) => comp.compose([layerOf(detached(new Uint8Array(4)))]),
    T, 'compose: layers\\[0\\]\\.pY must be .* with its memory, got a detached one'],
  rgbaDetachedBuffer: [({ raw }) => raw.pushRgba(detached(new Uint8Array(16)).buffer, { width: 1, height: 1 }),
    T, 'pushRgba: data must be .* with its memory, got a detached one'],
  jpegProxy: [({ raw }) => raw.pushJpeg(new Proxy(new ArrayBuffer(4), {})),
    T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got a Proxy'],
  planeProxy: [({ comp }) => comp.compose([layerOf(new Proxy(new Uint8Array(4), {}))]),
    T, 'compose: layers\\[0\\]\\.pY must be a plane \\(.*\\), got a Proxy'],
  dataUrlNumber: [({ session }) => session.decodeDataUrl(5),
    T, 'decodeDataUrl: url must be a data: URL \\(a string\\), got the number 5'],
  // The addon refuses a list longer than it takes; the library never sees it.
  composeTooMany: [({ comp, tooMany }) => comp.compose(tooMany),
    S, 'mediaConfluenceProc failed with status -1: 65537 layers, more than the 65536 the addon takes\\. ' +
      'The addon refused the call before the library \\(log line "mediaConfluenceProc layer count error 65537"\\)'],
};
