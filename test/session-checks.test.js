'use strict';
// kqmedia/session checks what it is given before the library sees it: a wrong
// kind is a TypeError, a value out of range (a picture past its buffer among
// them) a RangeError, each naming the method, the argument and what it got;
// a KqMediaError carries a status and says who refused the call.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { scenario, result } = require('./session-helpers');

const T = ['TypeError', 'ERR_INVALID_ARG_TYPE'];
const R = ['RangeError', 'ERR_OUT_OF_RANGE'];
const S = ['KqMediaError', 'ERR_KQMEDIA_STATUS'];

// name: [error, message (from its start), the entry points the call reached]
const CASES = {
  rgbaPastBuffer: [R, 'pushRgba: a 64 × 48 picture with a stride of 256 spans 12288 bytes, past the 16 bytes of data'],
  rgba720pAs1080p: [R, 'pushRgba: a 1920 × 1080 picture with a stride of 7680 spans 8294400 bytes, past the 3686400 bytes'],
  rgbaStrideBelowRow: [R, 'pushRgba: stride must be an integer from 16 to 2147483647, got the number 15'],
  rgbaPositional: [T, 'pushRgba: picture must be an object { width, height, stride\\?, pass\\? }, got the number 1920'],
  rgbaNoNumbers: [T, 'pushRgba: picture must be an object .*, got undefined'],
  rgbaFraction: [R, 'pushRgba: width must be an integer from 0 to 2147483647, got the number 2.5'],
  rgbaWidthString: [T, 'pushRgba: width must be an integer \\(a number\\), got the string "2"'],
  rgbaExact: [null, null, ['KQMediaRawSetRGBA']],
  rgbaOneShort: [R, 'pushRgba: a 2 × 3 picture with a stride of 12 spans 32 bytes, past the 31 bytes of data'],
  rgbaDefaultStride: [null, null, ['KQMediaRawSetRGBA']],
  passString: [T, 'pushJpeg: pass must be an integer \\(a number\\), got the string "10"'],
  passBigint: [T, 'pushJpeg: pass must be an integer \\(a number\\), got the bigint 10n'],
  passNaN: [R, 'pushJpeg: pass must be an integer from -9007199254740991 to 9007199254740991, got the number NaN'],
  pcmRateString: [T, 'pushPcm: sampleRate must be an integer \\(a number\\), got the string "48000"'],
  pcmPositional: [T, 'pushPcm: format must be an object { sampleRate, channels, bits, pass\\? }, got the number 48000'],
  pcmPartialUnit: [R, 'pushPcm: data has 6 bytes; the library takes whole 4-byte units'],
  pcmNoChannels: [R, 'pushPcm: channels must be an integer from 1 to 2147483647, got the number 0'],
  yuvFraction: [R, 'pushYuv: width must be an integer from 0 to 2147483647, got the number 64.5'],
  yuvPositional: [T, 'pushYuv: frame must be an object { width, height, pass\\? }, got the number 64'],
  yuvTooLarge: [R, 'pushYuv: a 100000 × 100000 frame is larger than the addon reads'],
  // The addon reads the frame source before it would call the library.
  yuvNoFrameSource: [S, 'mediaRaw[sS]etYUV failed with status -1: the frame source file ".*no-frames.yuv" cannot be ' +
    'opened\\. The addon refused the call before the library \\(log line "setYUV open error .*no-frames.yuv"\\)', []],
  jpegArray: [T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got an array'],
  jpegNullFirst: [T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got null'],
  rgbaNullFirst: [T, 'pushRgba: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got null'],
  writeNullFirst: [T, 'write: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got null'],
  jpegRefused: [S, 'mediaRawSetJpg failed with status -5\\. The library answered it\\.', ['KQMediaRawSetJpg']],
  writeNegative: [R, 'write: length must be an integer from 0 to 10, got the number -1'],
  writePastBuffer: [R, 'write: length must be an integer from 0 to 10, got the number 11'],
  writePositional: [T, 'write: options must be an object, got the number 3'],
  startNumber: [T, 'start: device must be a string, got the number 1'],
  readString: [T, 'read: buffer must be an ArrayBuffer, .*, got the string "buffer"'],
  streamChunk: [R, 'stream: chunkBytes must be an integer from 4 to 2147483647, got the number 2'],
  streamSignal: [T, 'stream: signal must be an AbortSignal, got an object'],
  composeObject: [T, 'compose: layers must be an array of layers, got an object'],
  // No bytes that are no picture.
  jpegNoPicture: [['Error', 'ERR_KQMEDIA_NO_PICTURE'], 'jpeg: the library has no picture yet', ['KQMediaCombineGetJpg']],
  // What the picture and the memory really are, read once.
  rgbaHeightGetter: [R, 'pushRgba: a 4 × 16384 picture with a stride of 16 spans 262144 bytes, past the 64 bytes of data'],
  rgbaOwnByteLength: [R, 'pushRgba: a 4096 × 4096 picture with a stride of 16384 spans 67108864 bytes, past the 64 bytes'],
  // Memory without its bytes, or an object that only looks like memory.
  jpegDetachedView: [T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView with its memory, got a detached one'],
  writeDetachedView: [T, 'write: data must be .* with its memory, got a detached one'],
  readDetachedView: [T, 'read: buffer must be .* with its memory, got a detached one'],
  composeDetachedView: [T, 'compose: layers\\[0\\]\\.pY must be .* with its memory, got a detached one'],
  composeDetachedPlane: [T, 'compose: layers\\[0\\]\\.pY must be .* with its memory, got a detached one'],
  rgbaDetachedBuffer: [T, 'pushRgba: data must be .* with its memory, got a detached one'],
  jpegProxy: [T, 'pushJpeg: data must be an ArrayBuffer, a TypedArray, a Buffer or a DataView, got a Proxy'],
  planeProxy: [T, 'compose: layers\\[0\\]\\.pY must be a plane \\(.*\\), got a Proxy'],
  dataUrlNumber: [T, 'decodeDataUrl: url must be a data: URL \\(a string\\), got the number 5'],
  // The addon refuses a list longer than it takes; the library never sees it.
  composeTooMany: [S, 'mediaConfluenceProc failed with status -1: 65537 layers, more than the 65536 the addon takes\\. ' +
    'The addon refused the call before the library \\(log line "mediaConfluenceProc layer count error 65537"\\)'],
  openLibPath: [T, 'open: libPath must be a string, got the number 5'],
  openParam: [R, 'open: contextParam must be an integer from -2147483648 to 2147483647, got the number 1.5'],
  openArray: [T, 'open: options must be an object with libPath, got an array'],
  rawPushConfig: [T, 'rawPush: the configuration must be a string or an object, got the number 7'],
  audioCaptureConfig: [T, 'audioCapture: its argument must be absent \\(capture takes no configuration\\), got the string "{}"'],
  // The library refused the configuration; the message shows it.
  initTypo: [S, 'mediaRawInit gave no instance: the library\'s KQMediaRawInit refused the configuration ' +
    '\\{"vidoe":"x.y4m"\\}\\. The library answered it \\(log line "mediaRawInit init err…"\\)\\. The diagnostic log is off',
  ['KQMediaRawInit', 'KQMediaRawDown']],
};

test('every check refuses before the library with the error, method, argument and value; statuses say who refused', async (t) => {
  const r = await scenario('checks', {
    script: { status: { KQMediaRawSetJpg: -5, KQMediaRawInit: [0, 0, -2] }, picture: null },
    env: { KQMEDIA_FRAME_SOURCE: path.join(require('node:os').tmpdir(), 'kq-none', 'no-frames.yuv') },
  });
  const out = result(r, 'out');
  assert.deepEqual(Object.keys(out).sort(), Object.keys(CASES).sort());
  for (const [name, [kind, message, reached = []]] of Object.entries(CASES)) {
    await t.test(name, () => {
      const { error } = out[name];
      if (kind === null) {
        assert.equal(error, null);
      } else {
        assert.ok(error, 'it threw');
        assert.deepEqual([error.name, error.code], kind);
        assert.match(error.message, new RegExp(`^${message}`));
      }
      assert.deepEqual(out[name].reached, reached, 'the entry points the call reached');
    });
  }
  assert.deepEqual([out.yuvNoFrameSource.error.refusedBy, out.jpegRefused.error.refusedBy, out.initTypo.error.refusedBy,
    out.composeTooMany.error.refusedBy], ['addon', 'library', 'library', 'addon']);
  assert.deepEqual(result(r, 'tooManyAsync'), ['KqMediaError', 'addon']);
  // The checked numbers reach the library as they were named.
  assert.deepEqual(result(r, 'rgba'), [[2, 3, 12], [2, 3, 8]]);
});

// A failure names the run that fast-check can replay.
test('memory and pictures that lie about themselves never make the library read past the real memory', async () => {
  const r = await scenario('hostile-memory', { params: { runs: 400 } });
  const reached = result(r, 'reached');
  // Enough calls reach the library for the bound to have been checked.
  assert.ok(reached > 40, `${reached} of 400 calls reached the library`);
});

test('an allocation that fails in the addon throws a JavaScript error, and the process goes on', {
  skip: (process.platform !== 'linux' && 'the address space is limited with Linux\'s prlimit') ||
    (/asan/.test(process.env.LD_PRELOAD || '') &&
      'AddressSanitizer\'s allocator ends the process at a failed allocation instead of throwing'),
}, async () => {
  const r = await scenario('out-of-memory', {});
  const failed = ['Error', 'ERR_MEMORY_ALLOCATION_FAILED'];
  assert.deepEqual(result(r, 'out'), { compose: failed, composeAsync: failed, after: 0 });
});
