'use strict';
// Memory as the addon takes it. An ArrayBuffer, a TypedArray, a Buffer or a
// DataView: a view that covers its whole ArrayBuffer is lent in place, any
// other is copied.
//
// Every fact about the memory (what it is, its buffer, offset and length) is
// read through the engine's own accessors, taken here once, never through
// the object: a subclass, an own property, a getter or a Proxy can change
// what `data.byteLength` answers, but not what these read from the object's
// internal slots. The addon measures the ArrayBuffer it is handed once more
// itself, so a size the library reads by is never past the real memory.
const { isArrayBuffer, isSharedArrayBuffer, isTypedArray, isDataView } = require('node:util').types;
const { typeError } = require('./checks');

const MEMORY = 'an ArrayBuffer, a TypedArray, a Buffer or a DataView';
// What an instance remembers as its last view before it has lent one: no
// value a caller can pass (null and undefined among them) is the same.
const NO_VIEW = Symbol('no view lent yet');

const { apply } = Reflect;
const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name)?.get;
const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
const typedBuffer = getter(TypedArrayPrototype, 'buffer');
const typedOffset = getter(TypedArrayPrototype, 'byteOffset');
const typedLength = getter(TypedArrayPrototype, 'byteLength');
const viewBuffer = getter(DataView.prototype, 'buffer');
const viewOffset = getter(DataView.prototype, 'byteOffset');
const viewLength = getter(DataView.prototype, 'byteLength');
const bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
const sharedLength = getter(SharedArrayBuffer.prototype, 'byteLength');
const bufferResizable = getter(ArrayBuffer.prototype, 'resizable');
const bufferDetached = getter(ArrayBuffer.prototype, 'detached');
const { slice } = ArrayBuffer.prototype;
const { set: setBytes } = TypedArrayPrototype;

// The real byte length of an ArrayBuffer (0 once it is detached).
function byteLengthOf(buffer) {
  return apply(bufferLength, buffer, []);
}

// Whether an ArrayBuffer is detached. Hosts without the accessor: a detached
// buffer is the one whose slice throws.
function isDetached(buffer) {
  if (bufferDetached) return apply(bufferDetached, buffer, []);
  if (apply(bufferLength, buffer, []) !== 0) return false;
  try {
    apply(slice, buffer, [0, 0]);
    return false;
  } catch {
    return true;
  }
}

function detachedError(method, name) {
  const error = typeError(method, name, MEMORY, undefined);
  error.message = `${method}: ${name} must be ${MEMORY} with its memory, got a detached one`;
  return error;
}

// The plain ArrayBuffer that a view covers whole, or undefined: only such a
// view is lent in place, since the library is handed the ArrayBuffer and would
// otherwise see (and may write) bytes that belong to other views, as a pooled
// Buffer's neighbours. Throws for a detached view.
function wholeBuffer(view, method, name) {
  const typed = isTypedArray(view);
  const buffer = apply(typed ? typedBuffer : viewBuffer, view, []);
  if (!isArrayBuffer(buffer)) return undefined;
  if (isDetached(buffer)) throw detachedError(method, name);
  const offset = apply(typed ? typedOffset : viewOffset, view, []);
  const length = apply(typed ? typedLength : viewLength, view, []);
  return offset === 0 && length === byteLengthOf(buffer) ? buffer : undefined;
}

function isView(data) {
  return isTypedArray(data) || isDataView(data);
}

// The ArrayBuffer that the addon is given for `data`.
function lend(data, method, name) {
  if (isArrayBuffer(data)) {
    if (isDetached(data)) throw detachedError(method, name);
    return data;
  }
  return (isView(data) && wholeBuffer(data, method, name)) || lendSlow(data, method, name);
}

// lend() for a setter of an instance that remembers the last view it lent in
// place: a view's buffer, offset and length are fixed for its life (unless its
// ArrayBuffer is resizable, or until it is detached), so pushing the same
// Buffer again skips the view's checks, which cost more than the rest of the
// call. A setter that fails then tells a detached buffer by isDetached().
// `core.lastLength` is the remembered buffer's length.
function lendFor(core, data, method, name) {
  if (data === core.lastView) return core.lastBuffer;
  if (isArrayBuffer(data)) {
    if (isDetached(data)) throw detachedError(method, name);
    return data;
  }
  const buffer = isView(data) && wholeBuffer(data, method, name);
  if (!buffer) return lendSlow(data, method, name);
  if (!(bufferResizable && apply(bufferResizable, buffer, []))) {
    core.lastView = data;
    core.lastBuffer = buffer;
    // Until the buffer is detached: the addon's own measure then refuses
    // what this length would let through.
    core.lastLength = byteLengthOf(buffer);
  }
  return buffer;
}

function lendSlow(data, method, name) {
  if (isView(data)) {
    const typed = isTypedArray(data);
    const buffer = apply(typed ? typedBuffer : viewBuffer, data, []);
    if (!isSharedArrayBuffer(buffer) && isDetached(buffer)) throw detachedError(method, name);
    let byteOffset;
    let byteLength;
    try {
      byteOffset = apply(typed ? typedOffset : viewOffset, data, []);
      byteLength = apply(typed ? typedLength : viewLength, data, []);
    } catch {
      // A view that its resizable buffer has shrunk past.
      throw detachedError(method, name);
    }
    return copyOf(buffer, byteOffset, byteLength);
  }
  // A SharedArrayBuffer, which the addon does not take, is copied.
  if (isSharedArrayBuffer(data)) return copyOf(data, 0, apply(sharedLength, data, []));
  throw typeError(method, name, MEMORY, data);
}

function copyOf(buffer, byteOffset, byteLength) {
  const copy = new ArrayBuffer(byteLength);
  apply(setBytes, new Uint8Array(copy), [new Uint8Array(buffer, byteOffset, byteLength)]);
  return copy;
}

// Bytes the library wrote into a copy go back into the caller's view.
function copyBack(data, lent, byteLength) {
  if (lent === data) return;
  let target;
  if (isView(data)) {
    const typed = isTypedArray(data);
    const buffer = apply(typed ? typedBuffer : viewBuffer, data, []);
    if (lent === buffer) return;
    target = new Uint8Array(buffer, apply(typed ? typedOffset : viewOffset, data, []),
      apply(typed ? typedLength : viewLength, data, []));
  } else {
    target = new Uint8Array(data);
  }
  apply(setBytes, target, [new Uint8Array(lent, 0, Math.min(byteLength, target.length))]);
}

// A plane as the addon takes it: a typed array whose first element is the
// first byte. A view that does not cover its whole ArrayBuffer is copied, as
// everywhere else, unless the addon copies it anyway (`copied`: an
// asynchronous call), which it then does once, from where the view starts.
function planeOf(value, method, name, copied = false) {
  if (copied) return uncopiedPlane(value, method, name);
  if (isTypedArray(value)) {
    const lent = lend(value, method, name);
    return lent === apply(typedBuffer, value, []) ? value : new Uint8Array(lent);
  }
  if (isDataView(value) || isArrayBuffer(value) || isSharedArrayBuffer(value)) {
    return new Uint8Array(lend(value, method, name));
  }
  throw typeError(method, name, `a plane (${MEMORY})`, value);
}

// A plane of an asynchronous call: a typed array over the caller's bytes,
// which the addon copies before the call returns.
function uncopiedPlane(value, method, name) {
  if (isTypedArray(value)) {
    memoryOf(value, method, name);
    return value;
  }
  if (isDataView(value)) {
    const bytes = memoryOf(value, method, name);
    return new Uint8Array(apply(viewBuffer, value, []), apply(viewOffset, value, []), bytes);
  }
  if (isArrayBuffer(value) || isSharedArrayBuffer(value)) {
    memoryOf(value, method, name);
    return new Uint8Array(value);
  }
  throw typeError(method, name, `a plane (${MEMORY})`, value);
}

// The real byte length of what planeOf() gave.
function planeLength(plane) {
  return apply(typedLength, plane, []);
}

// The memory argument of an asynchronous call, checked as the synchronous
// calls check it but not copied: its real byte length.
function memoryOf(data, method, name) {
  if (isArrayBuffer(data)) {
    if (isDetached(data)) throw detachedError(method, name);
    return byteLengthOf(data);
  }
  if (isSharedArrayBuffer(data)) return apply(sharedLength, data, []);
  if (!isView(data)) throw typeError(method, name, MEMORY, data);
  const typed = isTypedArray(data);
  const buffer = apply(typed ? typedBuffer : viewBuffer, data, []);
  if (!isSharedArrayBuffer(buffer) && isDetached(buffer)) throw detachedError(method, name);
  try {
    return apply(typed ? typedLength : viewLength, data, []);
  } catch {
    // A view that its resizable buffer has shrunk past.
    throw detachedError(method, name);
  }
}

// ArrayBuffer.prototype.transfer where the host has it (Node.js 21 on, Bun,
// Deno); structuredClone's transfer list, which moves the bytes as well, on
// Node.js 20. Taken here once, so that no subclass's own method is called.
const { transfer: transferMethod } = ArrayBuffer.prototype;
const transfer = typeof transferMethod === 'function'
  ? (buffer) => apply(transferMethod, buffer, [])
  : (buffer) => structuredClone(buffer, { transfer: [buffer] });

// The memory of an asynchronous call, which the library reads after the
// call has returned, in the form the addon takes it: { data, taken }. A
// plain ArrayBuffer, or a view that covers one whole, is taken over: its
// bytes move, without a copy, into an ArrayBuffer that only the layer holds,
// and the caller's is detached (as by postMessage's transfer list), so that
// nothing the caller does afterwards reaches the bytes the library reads.
// Anything else (part of a larger buffer, a SharedArrayBuffer, a buffer that
// cannot be detached) is handed over as it is, and the addon copies it
// before the call returns. Called once memoryOf() and the call's checks
// have passed.
function takeOver(data) {
  const buffer = isArrayBuffer(data) ? data : isView(data) ? wholeBuffer(data) : undefined;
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
    if (byteLengthOf(spares[i]) === byteLength) return Buffer.from(spares.splice(i, 1)[0]);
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

module.exports = {
  lend, lendFor, copyBack, planeOf, planeLength, byteLengthOf, isDetached, memoryOf, takeOver, lendFrame, recycleFrame,
  NO_VIEW,
};
