'use strict';
// Node.js streams over a recorder (Writable) and a capture (Readable).
const { Readable, Writable, addAbortSignal } = require('node:stream');
const { integer, rangeError, typeError } = require('./checks');

// A Writable whose chunks go to recorder.write(); its end closes the
// recorder, and so does its destruction. A negative status fails the stream.
// Each chunk is handed over at once, and the next one taken after a turn of
// the event loop: the library's events get in between, and a writer that
// outpaces the library meets backpressure (write() false past highWaterMark).
function recorderWriteStream(recorder, options) {
  // The stream is destroyed only after the failed write's callback has
  // returned; chunks queued behind it must not reach the library meanwhile.
  let failed = null;
  return new Writable({
    highWaterMark: options.highWaterMark,
    write(chunk, encoding, callback) {
      if (failed) {
        callback(failed);
        return;
      }
      try {
        recorder.write(chunk);
      } catch (error) {
        failed = error;
        callback(error);
        return;
      }
      setImmediate(callback);
    },
    final(callback) {
      recorder.close();
      callback();
    },
    destroy(error, callback) {
      recorder.close();
      callback(error);
    },
  });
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

module.exports = { recorderWriteStream, captureReadStream };
