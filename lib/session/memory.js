'use strict';
// Memory as the addon takes it. An ArrayBuffer, a TypedArray, a Buffer or a
// DataView: a view that covers its whole ArrayBuffer is lent in place, any
// other is copied.
const { isAnyArrayBuffer, isSharedArrayBuffer } = require('node:util').types;
const { typeError } = require('./checks');

const MEMORY = 'an ArrayBuffer, a TypedArray, a Buffer or a DataView';
// What an instance remembers as its last view before it has lent one: no
// value a caller can pass (null and undefined among them) is the same.
const NO_VIEW = Symbol('no view lent yet');

// The plain ArrayBuffer that a view covers whole, or undefined: only such a
// view is lent in place, since the library is handed the ArrayBuffer and would
// otherwise see (and may write) bytes that belong to other views, as a pooled
// Buffer's neighbours.
function wholeBuffer(view) {
  const buffer = view.buffer;
  if (view.byteOffset === 0 && view.byteLength === buffer.byteLength && buffer instanceof ArrayBuffer) return buffer;
  return undefined;
}

// The ArrayBuffer that the addon is given for `data`; the fast path is an
// ArrayBuffer itself.
function lend(data, method, name) {
  if (data instanceof ArrayBuffer) return data;
  return (ArrayBuffer.isView(data) && wholeBuffer(data)) || lendSlow(data, method, name);
}

// lend() for a setter of an instance that remembers the last view it lent in
// place: a view's buffer, offset and length are fixed for its life (unless its
// ArrayBuffer is resizable), so pushing the same Buffer again skips the view's
// accessors, which cost more than the rest of the call. A detached buffer is
// handed over as it is, as by the twenty functions.
function lendFor(core, data, method, name) {
  if (data === core.lastView) return core.lastBuffer;
  if (data instanceof ArrayBuffer) return data;
  const buffer = ArrayBuffer.isView(data) && wholeBuffer(data);
  if (!buffer) return lendSlow(data, method, name);
  if (buffer.resizable !== true) {
    core.lastView = data;
    core.lastBuffer = buffer;
  }
  return buffer;
}

function lendSlow(data, method, name) {
  if (ArrayBuffer.isView(data)) {
    const { buffer, byteOffset, byteLength } = data;
    if (byteOffset === 0 && byteLength === buffer.byteLength && !isSharedArrayBuffer(buffer)) return buffer;
    return copyOf(buffer, byteOffset, byteLength);
  }
  // An ArrayBuffer of another realm, or a SharedArrayBuffer (which the addon
  // does not take): the first as it is, the second copied.
  if (isAnyArrayBuffer(data)) return isSharedArrayBuffer(data) ? copyOf(data, 0, data.byteLength) : data;
  throw typeError(method, name, MEMORY, data);
}

function copyOf(buffer, byteOffset, byteLength) {
  const copy = new ArrayBuffer(byteLength);
  new Uint8Array(copy).set(new Uint8Array(buffer, byteOffset, byteLength));
  return copy;
}

// Bytes the library wrote into a copy go back into the caller's view.
function copyBack(data, lent, byteLength) {
  if (lent === data || (ArrayBuffer.isView(data) && lent === data.buffer)) return;
  const target = ArrayBuffer.isView(data)
    ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
    : new Uint8Array(data);
  target.set(new Uint8Array(lent, 0, Math.min(byteLength, target.byteLength)));
}

// A plane as the addon takes it: a typed array whose first element is the
// first byte. A view that does not cover its whole ArrayBuffer is copied, as
// everywhere else, unless the addon copies it anyway (`copied`: an
// asynchronous call), which it then does once, from where the view starts.
function planeOf(value, method, name, copied = false) {
  if (copied) {
    if (value instanceof Uint8Array) return value;
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (isAnyArrayBuffer(value)) return new Uint8Array(value);
    throw typeError(method, name, `a plane (${MEMORY})`, value);
  }
  if (ArrayBuffer.isView(value) && !(value instanceof DataView)) {
    const lent = lend(value, method, name);
    return lent === value.buffer ? value : new Uint8Array(lent);
  }
  if (ArrayBuffer.isView(value) || isAnyArrayBuffer(value)) return new Uint8Array(lend(value, method, name));
  throw typeError(method, name, `a plane (${MEMORY})`, value);
}

// The memory of an asynchronous call, which the library reads after the
// call has returned, in the form the addon takes it: { data, taken }. A
// plain ArrayBuffer, or a view that covers one whole, is taken over: its
// bytes move, without a copy, into an ArrayBuffer that only the layer holds,
// and the caller's is detached (as by postMessage's transfer list), so that
// nothing the caller does afterwards reaches the bytes the library reads.
// Anything else (part of a larger buffer, a SharedArrayBuffer, a buffer that
// cannot be detached) is handed over as it is, and the addon copies it
// before the call returns. Called once the call's checks have passed.
function takeOver(data) {
  const buffer = data instanceof ArrayBuffer ? data : ArrayBuffer.isView(data) ? wholeBuffer(data) : undefined;
  if (buffer !== undefined) {
    try {
      return { data: transfer(buffer), taken: true };
    } catch {
      // Not detachable (a WebAssembly memory's buffer): copied by the addon.
    }
  }
  // The addon takes a SharedArrayBuffer's bytes through a view.
  return { data: isSharedArrayBuffer(data) ? new Uint8Array(data) : data, taken: false };
}

// ArrayBuffer.prototype.transfer where the host has it (Node.js 21 on, Bun,
// Deno); structuredClone's transfer list, which moves the bytes as well, on
// Node.js 20.
const transfer = typeof ArrayBuffer.prototype.transfer === 'function'
  ? (buffer) => buffer.transfer()
  : (buffer) => structuredClone(buffer, { transfer: [buffer] });

// Frame buffers that a raw push lends out (RawPush#frameBuffer): the
// ArrayBuffers that its asynchronous pushes took over and whose calls have
// settled, which nothing but the layer holds any more. A few are kept, so
// that a camera's next frame goes into memory whose pages are already there
// instead of a fresh buffer for the collector to reclaim.
const SPARE_FRAMES = 4;

// A Buffer of `byteLength` bytes over an ArrayBuffer of its own: a spare
// one (holding an earlier frame's bytes) or a fresh one, zero-filled.
function lendFrame(core, byteLength) {
  const spares = core.spareFrames;
  for (let i = spares.length - 1; i >= 0; i--) {
    if (spares[i].byteLength === byteLength) return Buffer.from(spares.splice(i, 1)[0]);
  }
  return Buffer.alloc(byteLength);
}

// Keeps a taken-over ArrayBuffer for lendFrame once its call has settled.
function recycleFrame(core, given, queued) {
  if (!given.taken) return queued;
  const keep = () => {
    if (core.handle !== 0 && core.spareFrames.length < SPARE_FRAMES) core.spareFrames.push(given.data);
  };
  queued.then(keep, keep);
  return queued;
}

// The memory argument of an asynchronous call, checked as the synchronous
// calls check it, uncopied: what its sizes are checked against.
function memoryOf(data, method, name) {
  if (data instanceof ArrayBuffer || ArrayBuffer.isView(data) || isAnyArrayBuffer(data)) return data;
  throw typeError(method, name, MEMORY, data);
}

module.exports = {
  lend, lendFor, copyBack, planeOf, takeOver, memoryOf, lendFrame, recycleFrame, NO_VIEW,
};
