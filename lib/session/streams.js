'use strict';
// Node.js streams over a recorder (Writable) and a capture (Readable).
const { Readable, Writable, addAbortSignal } = require('node:stream');
const { integer, rangeError, typeError } = require('./checks');

// A Writable whose chunks each become one asynchronous call of the
// instance (`submit(chunk)`, a promise), at most `depth` of them in flight:
// a chunk's callback comes at once while fewer are in flight, else once the
// oldest has settled, so a writer that outpaces the library meets
// backpressure at the library's own pace (write() false past highWaterMark,
// 'drain' later). A rejected call fails the stream, and no later chunk
// reaches the library. The stream's end waits for the calls in flight and
// closes the instance, and so does its destruction.
function pacedWritable(instance, submit, { highWaterMark, objectMode = false, depth = 1 }) {
  const inFlight = [];
  let failed = null;
  return new Writable({
    highWaterMark,
    objectMode,
    write(chunk, encoding, callback) {
      if (failed) {
        callback(failed);
        return;
      }
      const call = submit(chunk).then(() => {}, (error) => {
        failed ??= error;
      });
      inFlight.push(call);
      call.then(() => inFlight.splice(inFlight.indexOf(call), 1));
      if (inFlight.length < depth) callback();
      else inFlight[0].then(() => callback(failed));
    },
    final(callback) {
      Promise.all(inFlight).then(() => {
        if (failed) callback(failed);
        else instance.close().then(() => callback(), callback);
      });
    },
    destroy(error, callback) {
      instance.close();
      callback(error);
    },
  });
}

// A recorder's Writable: each chunk is written on the recorder's thread
// (`write(chunk)`), one at a time.
function recorderWriteStream(recorder, write, options) {
  return pacedWritable(recorder, write, { highWaterMark: options.highWaterMark });
}

const FRAME_KINDS = {
  rgba: (raw, data, shape, pass) => raw.pushRgbaAsync(data, { width: shape.width, height: shape.height, stride: shape.stride, pass }),
  jpeg: (raw, data, shape, pass) => raw.pushJpegAsync(data, { pass }),
  pcm: (raw, data, shape, pass) => raw.pushPcmAsync(data, { sampleRate: shape.sampleRate, channels: shape.channels, bits: shape.bits, pass }),
};

// A raw push's Writable of frames, in object mode: each chunk is one frame
// (its memory, or { data, pass }), pushed with the asynchronous push of the
// stream's kind ('rgba' with width, height and stride; 'jpeg'; 'pcm' with
// sampleRate, channels and bits), which takes its memory over. `depth`
// frames (two by default) may be in flight; `highWaterMark` counts frames
// (two by default).
function frameStream(raw, shape) {
  if (typeof shape !== 'object' || shape === null) {
    throw typeError('createFrameStream', 'shape', "an object { kind: 'rgba' | 'jpeg' | 'pcm', … }", shape);
  }
  const push = Object.hasOwn(FRAME_KINDS, shape.kind) ? FRAME_KINDS[shape.kind] : undefined;
  if (!push) throw typeError('createFrameStream', 'kind', "'rgba', 'jpeg' or 'pcm'", shape.kind);
  const settings = { ...shape };
  const depth = integer(shape.depth ?? 2, 'createFrameStream', 'depth', 1, 64);
  const highWaterMark = integer(shape.highWaterMark ?? 2, 'createFrameStream', 'highWaterMark', 1);
  const submit = (chunk) => {
    const framed = typeof chunk === 'object' && chunk !== null && !ArrayBuffer.isView(chunk) &&
      !(chunk instanceof ArrayBuffer) && 'data' in chunk;
    return framed ? push(raw, chunk.data, settings, chunk.pass) : push(raw, chunk, settings, undefined);
  };
  return pacedWritable(raw, submit, { highWaterMark, objectMode: true, depth });
}

// A Readable of the captured bytes: every `intervalMs` it reads up to
// `chunkBytes` and pushes what the library filled, taking the first value
// as the count of 4-byte units filled. It ends when the capture is closed,
// and is destroyed with an AbortError when `signal` aborts. Each chunk is a
// Buffer of its own, exactly as long as what was filled: the reads go into
// one buffer of the stream's, and what they filled is copied out.
function captureReadStream(capture, { chunkBytes = 16384, intervalMs = 20, signal, highWaterMark }) {
  integer(chunkBytes, 'stream', 'chunkBytes', 4);
  if (typeof intervalMs !== 'number') throw typeError('stream', 'intervalMs', 'a number', intervalMs);
  if (!(intervalMs >= 0 && intervalMs <= 0x7fffffff)) {
    throw rangeError('stream', 'intervalMs', 'a number from 0 to 2147483647', intervalMs);
  }
  if (signal !== undefined && !(signal instanceof AbortSignal)) {
    throw typeError('stream', 'signal', 'an AbortSignal', signal);
  }
  const scratch = Buffer.allocUnsafeSlow(chunkBytes);
  let timer = null;
  const poll = () => {
    timer = null;
    if (readable.destroyed) return;
    if (capture.closed) {
      readable.push(null);
      return;
    }
    let chunk = null;
    try {
      const { first } = capture.read(scratch);
      const bytes = Math.max(0, Math.min(first * 4, chunkBytes));
      if (bytes > 0) {
        chunk = Buffer.allocUnsafeSlow(bytes);
        scratch.copy(chunk, 0, 0, bytes);
      }
    } catch (error) {
      readable.destroy(error);
      return;
    }
    if (chunk && !readable.push(chunk)) return;
    timer = setTimeout(poll, intervalMs);
  };
  const readable = new Readable({
    highWaterMark,
    read() {
      if (timer === null) poll();
    },
    destroy(error, callback) {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      callback(error);
    },
  });
  const onClose = () => {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (!readable.destroyed) readable.push(null);
  };
  capture.once('close', onClose);
  readable.once('close', () => capture.off('close', onClose));
  if (signal) addAbortSignal(signal, readable);
  return readable;
}

module.exports = { recorderWriteStream, frameStream, captureReadStream };
