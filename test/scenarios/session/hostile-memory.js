'use strict';
// Random calls with memory and pictures that lie about themselves: views
// and buffers with subclassed, redefined or proxied lengths, and pictures
// whose getters answer one thing and then another. Every call that reaches
// the library is read from the journal: the bytes it tells the library to
// read must lie within the memory that the object really has.
const fc = require('fast-check');
const { session, lib, emit, journal, run, params } = require('./prelude');

const HUGE = 1 << 30;

// A memory of `size` real bytes, dressed up as `dress` says.
function memoryOf({ size, offset, kind, dress, lie }) {
  const buffer = new ArrayBuffer(size + offset);
  let memory;
  if (kind === 'buffer') {
    memory = offset === 0 ? buffer : buffer.slice(offset);
  } else if (kind === 'nodeBuffer') {
    memory = Buffer.from(buffer, offset, size);
  } else if (kind === 'dataView') {
    memory = new DataView(buffer, offset, size);
  } else {
    memory = new Uint8Array(buffer, offset, size);
  }
  const isBuffer = memory instanceof ArrayBuffer;
  // A larger ArrayBuffer that a lying view names as its own.
  const decoy = new ArrayBuffer(Math.min(lie, 1 << 20));
  switch (dress) {
    case 'own':
      Object.defineProperty(memory, 'byteLength', { value: lie });
      if (!isBuffer) {
        Object.defineProperty(memory, 'byteOffset', { value: 0 });
        Object.defineProperty(memory, 'buffer', { value: decoy });
      }
      return memory;
    case 'subclass': {
      if (isBuffer) {
        class Big extends ArrayBuffer {
          get byteLength() { return lie; }
        }
        return new Big(size);
      }
      Object.setPrototypeOf(memory, Object.create(Object.getPrototypeOf(memory), {
        byteLength: { get: () => lie },
        byteOffset: { get: () => 0 },
        buffer: { get: () => decoy },
      }));
      return memory;
    }
    case 'proxy':
      return new Proxy(memory, {
        get: (target, key) => (key === 'byteLength' ? lie : key === 'buffer' ? decoy : Reflect.get(target, key)),
      });
    default:
      return memory;
  }
}

// A field that answers `first` at its first read and `then` after.
function picture(fields) {
  const object = {};
  for (const [name, value] of Object.entries(fields)) {
    if (value === undefined) continue;
    if (!Array.isArray(value)) {
      object[name] = value;
      continue;
    }
    let reads = 0;
    Object.defineProperty(object, name, { enumerable: true, get: () => (reads++ === 0 ? value[0] : value[1]) });
  }
  return object;
}

// Numbers near the sizes that matter, and far past them.
const size = fc.oneof(fc.integer({ min: 0, max: 64 }), fc.constantFrom(1024, 4096));
const number = fc.oneof(fc.integer({ min: -2, max: 80 }), fc.constantFrom(1024, 4096, 16384, HUGE, 2 ** 31 - 1));
const field = fc.oneof(number, fc.tuple(number, number), fc.constant(undefined));
const memory = fc.record({
  size,
  offset: fc.constantFrom(0, 0, 3),
  kind: fc.constantFrom('buffer', 'uint8', 'nodeBuffer', 'dataView'),
  dress: fc.constantFrom('none', 'own', 'subclass', 'proxy'),
  lie: fc.constantFrom(HUGE, 4096, 65536, 2 ** 31 - 1),
});
const call = fc.record({
  method: fc.constantFrom('pushRgba', 'pushJpeg', 'pushPcm', 'write'),
  memory,
  width: field,
  height: field,
  stride: field,
  length: field,
});

// The bytes a journal line tells the library to read.
function readsOf(line) {
  switch (line.fn) {
    case 'KQMediaRawSetRGBA':
      if (line.b <= 0 || line.a <= 0) return 0;
      return line.c < 4 * line.a ? Infinity : (line.b - 1) * line.c + 4 * line.a;
    case 'KQMediaRawSetJpg':
      return line.a;
    case 'KQMediaRawSetPCM':
      return 4 * line.units;
    case 'KQMediaRecorderSetData':
      return line.length;
    default:
      return 0;
  }
}
const SETTERS = new Set(['KQMediaRawSetRGBA', 'KQMediaRawSetJpg', 'KQMediaRawSetPCM', 'KQMediaRecorderSetData']);

run(async () => {
  const ctx = session.open({ libPath: lib.main });
  const raw = ctx.rawPush('raw');
  const rec = ctx.recorder('rec');
  let reached = 0;
  let seen = journal().length;
  fc.assert(fc.property(call, (c) => {
    const data = memoryOf(c.memory);
    try {
      if (c.method === 'pushRgba') raw.pushRgba(data, picture({ width: c.width, height: c.height, stride: c.stride }));
      if (c.method === 'pushJpeg') raw.pushJpeg(data);
      if (c.method === 'pushPcm') raw.pushPcm(data, { sampleRate: 48000, channels: 2, bits: 16 });
      if (c.method === 'write') rec.write(data, picture({ length: c.length }));
    } catch {
      // Refused: only what reached the library counts.
    }
    const all = journal();
    const lines = all.slice(seen).filter((line) => SETTERS.has(line.fn));
    seen = all.length;
    reached += lines.length;
    for (const line of lines) {
      const reads = readsOf(line);
      if (reads > c.memory.size) {
        throw new Error(`${line.fn} was told to read ${reads} bytes of memory that has ${c.memory.size}`);
      }
    }
  }), { numRuns: params.runs });
  emit({ reached, runs: params.runs });
  await ctx.close();
});
