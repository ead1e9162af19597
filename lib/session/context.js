'use strict';
// The Context: the bound media library, and the maker of instances.
const { configText, integer, string, typeError } = require('./checks');
const { makeInstance, collected } = require('./instance');
const { allowConstruction, takeConstruction } = require('./internal');
const holder = require('./holder');
const { RawPush } = require('./raw-push');
const { Recorder } = require('./recorder');
const { Composition } = require('./composition');
const { AudioCapture } = require('./audio-capture');

class ContextCore {
  constructor(hold) {
    this.kind = 'context';
    this.hold = hold;
    this.live = true;
    this.cores = new Set();
    // Iterators waiting for an event (see EventIterator#next).
    this.pinned = new Set();
    this.ended = null;
    // A process (or worker) that exits with the context open, by
    // process.exit() or an uncaught exception too, releases it on the way,
    // so the library finishes its instances and itself. (The addon would
    // otherwise do so only where the environment is torn down: a worker.)
    this.onExit = () => this.release();
    process.once('exit', this.onExit);
  }

  // Releases every instance still open (the addon does so, oldest first),
  // then unbinds; false when it was closed already. `ended` settles once
  // each released instance has emitted 'close'.
  release() {
    if (!this.live) return false;
    this.live = false;
    process.off('exit', this.onExit);
    const cores = [...this.cores];
    for (const core of cores) core.forget();
    holder.release(this.hold);
    for (const core of cores) core.finished();
    this.pinned.clear();
    this.ended = Promise.all(cores.map((core) => core.ended)).then(() => {});
    return true;
  }
}

class Context {
  #core;

  constructor(core) {
    takeConstruction('use open(options) to make a Context');
    this.#core = core;
    collected.register(this, core, core);
  }

  /** True once close() has run (or the context was collected). */
  get closed() {
    return !this.#core.live;
  }

  /** The instances of this context that are open, oldest first. */
  get instances() {
    const open = [];
    for (const core of this.#core.cores) {
      const wrapper = core.ref.deref();
      if (wrapper !== undefined) open.push(wrapper);
    }
    return open;
  }

  rawPush(config) {
    return makeInstance(RawPush, this, this.#core, config);
  }

  recorder(config) {
    return makeInstance(Recorder, this, this.#core, config);
  }

  composition(config) {
    return makeInstance(Composition, this, this.#core, config);
  }

  audioCapture(...rest) {
    if (rest[0] !== undefined) throw typeError('audioCapture', 'its argument', 'absent (capture takes no configuration)', rest[0]);
    return makeInstance(AudioCapture, this, this.#core);
  }

  // Releases every instance still open, then unbinds the library. Their
  // 'close' events follow; the promise settles after the last of them. Every
  // call gives that one promise.
  close() {
    const core = this.#core;
    if (core.release()) collected.unregister(core);
    return core.ended;
  }

  [Symbol.dispose]() {
    this.close();
  }

  [Symbol.asyncDispose]() {
    return this.close();
  }
}

// Binds the media library. The options are contextInit's five arguments.
function open(options) {
  if (typeof options !== 'object' || options === null || Array.isArray(options)) {
    throw typeError('open', 'options', 'an object with libPath', options);
  }
  const { depPath = '', libPath, logSwitch = 0, contextParam = 0, contextText = '' } = options;
  string(libPath, 'open', 'libPath');
  string(depPath, 'open', 'depPath');
  const log = typeof logSwitch === 'boolean' ? Number(logSwitch) : integer(logSwitch, 'open', 'logSwitch');
  integer(contextParam, 'open', 'contextParam');
  const text = configText(contextText, 'open', 'contextText');
  const hold = holder.take(depPath, libPath, log, contextParam, text);
  allowConstruction();
  return new Context(new ContextCore(hold));
}

module.exports = { open, Context };
