'use strict';
// Views covering their whole ArrayBuffer are lent in place; other views are
// copied to their exact size
const { lib, emit, journal, open, run } = require('./prelude');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('r');
  // 16 bytes each: the stand-in reads 16 bytes of a JPEG push.
  const big = new Uint8Array(64).map((_, i) => i);
  const cases = {
    arrayBuffer: () => new Uint8Array(16).fill(1).buffer,
    uint8: () => new Uint8Array(16).fill(2),
    float64: () => new Float64Array(2).fill(1.5),
    dataView: () => new DataView(new Uint8Array(16).fill(3).buffer),
    bigBuffer: () => Buffer.alloc(16384, 4),
    pooledBuffer: () => Buffer.from('pooled!!pooled!!'),
    subarray: () => big.subarray(16, 32),
    offsetDataView: () => new DataView(big.buffer, 32, 16),
    shared: () => new Uint8Array(new SharedArrayBuffer(16)).fill(5),
  };
  const out = {};
  for (const [name, make] of Object.entries(cases)) {
    const data = make();
    const view = new Uint8Array(data.buffer ?? data, data.byteOffset ?? 0, data.byteLength);
    const before = Buffer.from(view).toString('hex');
    const whole = data.byteOffset === undefined || (data.byteOffset === 0 && data.byteLength === data.buffer.byteLength);
    raw.pushJpeg(data);
    const [line] = journal().filter((e) => e.fn === 'KQMediaRawSetJpg').slice(-1);
    out[name] = { before, whole, length: line.a, head: line.head, after: Buffer.from(view).toString('hex') };
  }
  // A copied view pushed again after a change: the library sees the change.
  const again = Buffer.from('0123456789abcdef');
  raw.pushJpeg(again);
  again.write('ZZ');
  raw.pushJpeg(again);
  const repeated = journal().filter((e) => e.fn === 'KQMediaRawSetJpg').slice(-2).map((e) => e.head.slice(0, 4));
  emit({ out, repeated, neighbours: Buffer.from(big).toString('hex') });
  ctx.close();
});
