'use strict';
// The Context: the bound media library, and the maker of instances.
const kq = require('../../index.js');
const { KqMediaError, setLogOn } = require('./errors');
const { describe, configText } = require('./checks');
const { makeInstance, collected } = require('./instance');
const { allowConstruction, takeConstruction } = require('./internal');
const holder = require('./holder');
const { RawPush } = require('./raw-push');
const { Recorder } = require('./recorder');
const { Composition } = require('./composition');
const { AudioCapture } = require('./audio-capture');

class ContextCore {
  constructor(generation) {
    this.kind = 'context';
    this.generation = generation;
    this.live = true;
    this.cores = new Set();
    // Iterators waiting for an event (see EventIterator#next).
    this.pinned = new Set();
  }

  // Releases every instance still open (the addon's contextDone does so,
  // oldest first), then unbinds; false when it was closed already.
  release() {
    if (!this.live) return false;
    this.live = false;
    const cores = [...this.cores];
    for (const core of cores) core.forget();
    holder.unbind(this.generation);
    for (const core of cores) core.finished();
    this.pinned.clear();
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

  rawPush(config) {
    return makeInstance(RawPush, this, this.#core, config);
  }

  recorder(config) {
    return makeInstance(Recorder, this, this.#core, config);
  }

  composition(config) {
    return makeInstance(Composition, this, this.#core, config);
  }

  audioCapture() {
    return makeInstance(AudioCapture, this, this.#core);
  }

  // Releases every instance still open, then unbinds the library. Their
  // 'close' events follow. Idempotent.
  close() {
    if (this.#core.release()) collected.unregister(this.#core);
  }

  [Symbol.dispose]() {
    this.close();
  }
}

// Binds the media library. The options are contextInit's five arguments.
function open(options) {
  if (typeof options !== 'object' || options === null) {
    throw new TypeError(`open: expected an options object with libPath, got ${describe(options)}`);
  }
  const { depPath = '', libPath, logSwitch = 0, contextParam = 0, contextText = '' } = options;
  for (const [name, value] of [['depPath', depPath], ['libPath', libPath]]) {
    if (typeof value !== 'string') throw new TypeError(`open: ${name} must be a string, got ${describe(value)}`);
  }
  const text = configText(contextText, 'open: contextText');
  const log = typeof logSwitch === 'boolean' ? Number(logSwitch) : logSwitch;
  for (const [name, value] of [['logSwitch', log], ['contextParam', contextParam]]) {
    if (!Number.isInteger(value)) throw new TypeError(`open: ${name} must be an integer, got ${describe(value)}`);
  }
  holder.acquire();
  try {
    const status = kq.contextInit(depPath, libPath, log, contextParam, text);
    setLogOn(log !== 0);
    if (status < 0) {
      // What a failed attempt leaves in place would refuse the next one.
      kq.contextDone();
      throw new KqMediaError('contextInit', status, libPath);
    }
  } catch (error) {
    holder.settleFree();
    throw error;
  }
  const generation = holder.settleOpen();
  allowConstruction();
  return new Context(new ContextCore(generation));
}

module.exports = { open, Context };
