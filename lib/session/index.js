'use strict';
// kqmedia/session: an object layer over the addon's twenty functions. Besides
// them it uses one private entry of the addon (addon.js), for what must be
// decided for the whole process at once: who holds the context, whether an
// instance holds its event loop, and composition off the event loop.
//
// - open() binds the media library and gives a Context; Context#close()
//   unbinds it. Only one context can be bound per process, across every
//   worker thread; the addon decides who holds it (holder.js).
// - The Context makes one object per kind (RawPush, Recorder, Composition,
//   AudioCapture). Each is an EventEmitter ('event', 'close') with an async
//   iterator of its events, close() (a promise that settles after the last
//   event), [Symbol.dispose] and [Symbol.asyncDispose], and ref()/unref(): an
//   open one keeps the process alive, like a socket. One that becomes
//   unreachable while open is released on garbage collection with a warning.
// - Arguments are checked first (TypeError, RangeError: checks.js); a
//   negative status, or an Init that gives no handle, throws a KqMediaError.
// - Memory may be an ArrayBuffer, a TypedArray, a Buffer or a DataView: a view
//   that covers its whole ArrayBuffer is lent in place, any other is copied.
//
// The files: addon.js (the addon and its private entry), context.js (open,
// Context), holder.js (the one context of the process), instance.js (what
// every kind shares), events.js (the event iterator), raw-push.js,
// recorder.js, composition.js with layers.js, audio-capture.js (the kinds),
// streams.js, memory.js, checks.js, errors.js, data-url.js.
const { open, Context } = require('./context');
const { MediaInstance } = require('./instance');
const { RawPush } = require('./raw-push');
const { Recorder } = require('./recorder');
const { Composition } = require('./composition');
const { AudioCapture } = require('./audio-capture');
const { KqMediaError } = require('./errors');
const { decodeDataUrl } = require('./data-url');

module.exports = {
  open, Context, MediaInstance, RawPush, Recorder, Composition, AudioCapture, KqMediaError, decodeDataUrl,
};
