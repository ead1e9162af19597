'use strict';
// Random call sequences over the twenty functions with arguments drawn from
// every kind of JavaScript value. Run inside a child process: the properties
// are that the process never crashes and that every call returns its
// documented kind of value or throws.
const fc = require('fast-check');

// What each function answers when it does not throw.
const isInt32 = (v) => typeof v === 'number' && Number.isInteger(v) && v >= -(2 ** 31) && v < 2 ** 31;
const isHandle = (v) => typeof v === 'number' && Number.isInteger(v) && v >= 0;
const isDoneAnswer = (v) => v === 0 || v === -1;
const ANSWERS = {
  contextInit: isInt32,
  contextDone: (v) => v === 0,
  mediaAudCapInit: isHandle,
  mediaAudCapStart: isInt32,
  mediaAudCapRead: isInt32,
  mediaAudCapDone: isDoneAnswer,
  mediaRawInit: isHandle,
  mediaRawSetJpg: isInt32,
  mediaRawSetYUV: isInt32,
  mediaRawSetRGBA: isInt32,
  mediaRawSetPCM: isInt32,
  mediaRawDone: isDoneAnswer,
  mediaRecoderInit: isHandle,
  mediaRecoderWrite: isInt32,
  mediaRecoderDone: isDoneAnswer,
  mediaConfluenceInit: isHandle,
  mediaConfluenceDone: isDoneAnswer,
  mediaConfluenceGetJpg: (v) => typeof v === 'string',
  mediaConfluenceAddBackImg: isInt32,
  mediaConfluenceProc: isInt32,
};
// Every function of the one list is called; one without its kind of answer
// here would go untested, so that stops the run at once.
const { FUNCTIONS: NAMES } = require('../src/contract');
for (const name of NAMES) if (!ANSWERS[name]) throw new Error(`fuzz-calls.js: no answer kind for ${name}`);

function detachedBuffer() {
  const b = new ArrayBuffer(16);
  structuredClone(b, { transfer: [b] });
  return b;
}

function throwingGetters() {
  const o = {};
  for (const k of ['x', 'trackStyle', 'scaleMode', 'pY', 'length', '0']) {
    Object.defineProperty(o, k, { get() { throw new Error(`getter ${k}`); }, enumerable: true });
  }
  return o;
}

const hostileProxy = () => new Proxy({}, {
  get(_, k) { if (k === 'trackStyle') return 0; throw new Error('proxy get'); },
  has() { throw new Error('proxy has'); },
});

const typedArrays = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array,
  Uint32Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];

// Values that fast-check must not inspect (Proxies whose traps throw,
// objects whose getters throw, detached buffers) are made only when a call
// is about to use them.
class Lazy {
  constructor(make) { this.make = make; }
}
const lazy = (make) => fc.constant(null).map(() => new Lazy(make));

function materialize(value, depth = 0) {
  if (value instanceof Lazy) return value.make();
  if (depth > 1 || value === null || typeof value !== 'object' || ArrayBuffer.isView(value)) return value;
  if (Array.isArray(value)) return value.map((v) => materialize(v, depth + 1));
  if (Object.getPrototypeOf(value) !== Object.prototype) return value;
  const out = {};
  for (const [k, v] of Object.entries(value)) out[k] = materialize(v, depth + 1);
  return out;
}

// A value of any kind; `pool` holds the live handles so that numbers naming
// instances of every kind turn up.
function valueArb(pool) {
  const numbers = fc.oneof(
    fc.constantFrom(0, -0, NaN, Infinity, -Infinity, 2 ** 53, -(2 ** 53), 0.5, -1, 1, 2 ** 31, 2 ** 32 + 1, 1e300),
    fc.integer({ min: -5, max: 40 }),
    fc.double(),
    // A live handle of any kind, picked when the call is made.
    fc.nat().map((i) => new Lazy(() => (pool.length ? pool[i % pool.length] : 0))),
  );
  const strings = fc.oneof(
    fc.constantFrom('', 'a\0b', '\uD800', '\uDFFFx', 'é漢字', '{}', 'fit', '1'),
    fc.string(),
    fc.nat({ max: 3 }).map((n) => 'x'.repeat(10 ** (n + 2))),
  );
  const buffers = fc.oneof(
    fc.nat({ max: 8192 }).map((n) => new ArrayBuffer(n)),
    fc.constant(null).map(() => new ArrayBuffer(0)),
    lazy(detachedBuffer),
    fc.constant(null).map(() => new SharedArrayBuffer(64)),
    fc.nat({ max: typedArrays.length - 1 }).map((i) => new typedArrays[i](new ArrayBuffer(64), 8, 2)),
    fc.constant(null).map(() => new DataView(new ArrayBuffer(32))),
    fc.constant(null).map(() => Buffer.alloc(40)),
  );
  const leaves = fc.oneof(numbers, strings, buffers,
    fc.constantFrom(undefined, null, true, false, Symbol('s'), 10n, -(2n ** 70n)),
    lazy(() => () => { throw new Error('callback throws'); }),
    lazy(() => () => 7),
    lazy(throwingGetters),
    lazy(hostileProxy),
    fc.constant(null).map(() => [1, , 3]), // eslint-disable-line no-sparse-arrays
  );
  const layer = fc.record({
    x: leaves, y: numbers, dstWidth: numbers, dstHeight: numbers, scaleMode: leaves,
    trackStyle: fc.oneof(fc.constantFrom(0, 1, 2, '1'), leaves), srcWidth: numbers,
    srcHeight: fc.oneof(fc.integer({ min: -4, max: 64 }), leaves), nYStride: numbers,
    nUStride: numbers, nVStride: numbers, yuvSpace: leaves, pY: buffers, pU: buffers, pV: buffers,
    imgName: leaves, imgValue: leaves,
  }, { requiredKeys: [] });
  return fc.oneof({ weight: 6, arbitrary: leaves }, { weight: 2, arbitrary: layer },
    { weight: 1, arbitrary: fc.array(fc.oneof(layer, leaves), { maxLength: 5 }) });
}

// One call: a function and up to seven arguments; some calls are well formed
// creations and some name a live instance, so that the deeper paths run.
function callArb(pool) {
  const value = valueArb(pool);
  const liveHandle = fc.nat().map((i) => new Lazy(() => (pool.length ? pool[i % pool.length] : 0)));
  const creation = fc.record({
    name: fc.constantFrom('mediaRawInit', 'mediaRecoderInit', 'mediaConfluenceInit', 'mediaAudCapInit'),
    args: fc.tuple(fc.string(), fc.constant(null).map(() => new Lazy(() => () => {}))),
  }).map(({ name, args }) => ({ name, args: name === 'mediaAudCapInit' ? [args[1]] : args }));
  const onLive = fc.record({
    name: fc.constantFrom(...NAMES.filter((n) => !n.startsWith('context'))),
    args: fc.tuple(liveHandle, fc.array(value, { maxLength: 6 })).map(([h, rest]) => [h, ...rest]),
  });
  const anything = fc.record({ name: fc.constantFrom(...NAMES), args: fc.array(value, { maxLength: 7 }) });
  return fc.oneof({ weight: 1, arbitrary: creation }, { weight: 3, arbitrary: onLive },
    { weight: 3, arbitrary: anything });
}

// `onCall(name, answer, threw)` sees every call made inside the property.
function run(kq, lib, { start, runs, callsPerRun = 50, onReport = () => {}, onCall = () => {} }) {
  const pool = [];
  let calls = 0;
  let threw = 0;
  let created = 0;
  process.on('uncaughtException', () => {}); // event callbacks that throw
  const bind = () => kq.contextInit('', lib.main, 0, 0, '{}');
  bind();
  // Every choice comes from fast-check, so that a starting point replays a failure
  // exactly and shrinking sees all of it: the calls, and how the run ends.
  const sequences = fc.array(callArb(pool), { minLength: callsPerRun, maxLength: callsPerRun });
  const endsWithContextDone = fc.integer({ min: 0, max: 4 }).map((n) => n === 0);
  const property = fc.property(sequences, endsWithContextDone, (sequence, rebind) => {
    for (const { name, args } of sequence) {
      let finalArgs = args.map((a) => materialize(a));
      // contextInit with random paths would load arbitrary files: keep its
      // libraries to the stand-in and the missing one, the rest random.
      if (name === 'contextInit') {
        finalArgs = [args[0] ? lib.dep : '', args[1] ? lib.main : lib.missing, ...finalArgs.slice(2)];
      }
      let answer;
      calls++;
      try {
        answer = kq[name](...finalArgs);
      } catch (e) {
        threw++;
        onCall(name, undefined, true);
        continue;
      }
      onCall(name, answer, false);
      if (!ANSWERS[name](answer)) {
        throw new Error(`${name} answered ${String(answer)} (${typeof answer})`);
      }
      if (/Init$/.test(name) && name !== 'contextInit' && answer > 0) {
        pool.push(answer);
        created++;
      }
    }
    // Keep the process bounded: release what this run made, now and then
    // through contextDone itself.
    const call = (name, ...args) => onCall(name, kq[name](...args), false);
    if (rebind) {
      call('contextDone');
      call('contextInit', '', lib.main, 0, 0, '{}');
    } else {
      for (const h of pool) { call('mediaRawDone', h); call('mediaAudCapDone', h); }
    }
    pool.length = 0;
  });
  // fast-check's option for where its random sequence starts.
  fc.assert(property, { seed: start, numRuns: runs });
  kq.contextDone();
  onReport({ calls, threw, created });
  return { calls, threw, created };
}

module.exports = { run };
