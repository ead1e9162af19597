'use strict';
// Raw push and recorder instances: their Init and Done patterns, the setters,
// the frame source of mediaRawSetYUV, and numbers that name no live instance.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { runScenario, calls, tempDir, LOG_LINE, skipOnHost } = require('./helpers');

const OPEN = `kq.contextInit('', lib.main, 1, 0, '');`;

// The log messages written before each emitted result, one group per result.
function perCall(r) {
  const groups = [];
  let logs = [];
  for (const line of r.lines) {
    const m = LOG_LINE.exec(line);
    if (m) logs.push(m[8]);
    else if (line.startsWith('@@')) {
      groups.push({ value: JSON.parse(line.slice(2)), logs });
      logs = [];
    }
  }
  return groups;
}

// Runs each row's `call` in one child after `setup` and checks its result and
// the log lines it wrote. Returns the scenario's result for further checks.
// Whatever is still live goes with the closing contextDone.
async function runRows(rows, { setup, after = '', script, env }) {
  const r = await runScenario(`
    ${setup}
    emit('ready');
    ${rows.map((row) => `emit(${row.call});`).join('\n')}
    emit('end');
    ${after}
    kq.contextDone();
  `, { script, env });
  assert.equal(r.status, 0, r.stderr);
  const groups = perCall(r);
  const start = groups.findIndex((g) => g.value === 'ready');
  assert.ok(start >= 0, r.stdout);
  rows.forEach((row, i) => {
    const got = groups[start + 1 + i];
    assert.deepEqual([got.value, got.logs], [row.result, row.logs], row.call);
  });
  return { r, groups: groups.slice(start + 1 + rows.length) };
}

// A file of frames; frame k (from 1) is filled with bytes k*16, k*16+1, ...
function frameFile(dir, name, frameSize, frames) {
  const bytes = Buffer.alloc(Math.round(frameSize * frames));
  for (let i = 0; i < bytes.length; i++) {
    bytes[i] = (Math.floor(i / frameSize) + 1) * 16 + (i % frameSize);
  }
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

const hexOf = (buffer) => Buffer.from(buffer).toString('hex');

test('a raw push round logs every step; the library gets the text unconverted and its handle back',
  async () => {
    const r = await runScenario(`${OPEN}
      const h = kq.mediaRawInit('cfg é✓', () => {});
      emit(h);
      emit(kq.mediaRawDone(h));
    `, { script: { status: { KQMediaRawInit: 3 } } });
    assert.equal(r.status, 0, r.stderr);
    const [h, done] = r.results;
    assert.ok(Number.isInteger(h) && h > 0, `handle ${h}`);
    assert.equal(done, 0);
    assert.deepEqual(r.logs.slice(1), [
      'mediaRawInit enter', 'mediabase init end', 'm_KQMediaRawInit i_err:3', 'mediaRawInit end',
      'mediaRawDone enter', 'm_KQMediaRawDown enter', 'm_KQMediaRawDown end', 'mediabase done end',
    ]);
    const [init] = calls(r, 'KQMediaRawInit');
    assert.equal(init.configHex, Buffer.from('cfg é✓').toString('hex'));
    assert.notEqual(init.cb, '0');
    assert.notEqual(init.user, '0');
    const [down] = calls(r, 'KQMediaRawDown');
    assert.deepEqual([down.handle, down.found], [init.handle, true]);
  });

test('a recorder round logs only the shared lines; the library gets the text and its handle back',
  async () => {
    const r = await runScenario(`${OPEN}
      const h = kq.mediaRecoderInit('rec ✓', () => {});
      emit(h);
      emit(kq.mediaRecoderDone(h));
    `, { script: { handles: { KQMediaRecorderInit: '4660' } } });
    assert.equal(r.status, 0, r.stderr);
    assert.ok(r.results[0] > 0);
    assert.equal(r.results[1], 0);
    assert.deepEqual(r.logs.slice(1),
      ['mediabase init end', 'mediaRecorderDone enter', 'mediabase done end']);
    const [init] = calls(r, 'KQMediaRecorderInit');
    assert.equal(init.config, 'rec ✓');
    assert.deepEqual(calls(r, 'KQMediaRecorderDown').map((e) => e.handle), ['4660']);
  });

// Each row: what runs before the Init call, the call, its log lines, and the
// handle KQ...Down receives (null: not called). The child must leave its
// event loop by itself: the bridge is released again.
const initFailures = [
  { name: 'raw, no arguments', call: 'kq.mediaRawInit()',
    logs: ['mediaRawInit enter', 'the is not string error'], down: null },
  { name: 'raw, no function', call: "kq.mediaRawInit('c', 'f')",
    logs: ['mediaRawInit enter', 'the 1 parameter is not fucntion error'], down: null },
  { name: 'recorder, a number as text', call: 'kq.mediaRecoderInit(5, () => {})',
    logs: ['the is not string error'], down: null },
  { name: 'raw, after contextDone', before: `${OPEN} kq.contextDone();`,
    call: "kq.mediaRawInit('c', () => {})",
    logs: ['mediaRawInit enter', 'mediabase init end', 'm_context empty error',
      'mediaRawInit init err-1', 'mediabase done end'], down: null },
  { name: 'recorder, after contextDone', before: `${OPEN} kq.contextDone();`,
    call: "kq.mediaRecoderInit('c', () => {})",
    logs: ['mediabase init end', 'm_context empty error', 'mediaRecoderInit init err-1',
      'mediabase done end'], down: null },
  { name: 'raw, before any contextInit (log still off)', before: '',
    call: "kq.mediaRawInit('c', () => {})", logs: [], down: null },
  { name: 'raw, KQMediaRawInit fails', call: "kq.mediaRawInit('c', () => {})",
    script: { status: { KQMediaRawInit: -5 }, handles: { KQMediaRawInit: '77' } },
    logs: ['mediaRawInit enter', 'mediabase init end', 'm_KQMediaRawInit error',
      'mediaRawInit init err-5', 'm_KQMediaRawDown enter', 'm_KQMediaRawDown end',
      'mediabase done end'], down: ['KQMediaRawDown', '77'] },
  { name: 'recorder, KQMediaRecorderInit fails without writing a handle',
    call: "kq.mediaRecoderInit('c', () => {})",
    script: { status: { KQMediaRecorderInit: -5 }, handles: { KQMediaRecorderInit: null } },
    logs: ['mediabase init end', 'm_KQMediaRecorderInit i_err:-5', 'mediaRecoderInit init err-5',
      'mediabase done end'], down: ['KQMediaRecorderDown', '0'] },
  { name: 'raw, the library lacks KQMediaRawInit', before: "kq.contextInit('', lib.cutAfter('KQMediaAudCapDone'), 1, 0, '');",
    call: "kq.mediaRawInit('c', () => {})",
    logs: ['mediaRawInit enter', 'mediabase init end', 'm_context m_KQMediaRawInit empty error',
      'mediaRawInit init err-1', 'mediabase done end'], down: null },
  { name: 'recorder, the library lacks KQMediaRecorderInit',
    before: "kq.contextInit('', lib.cutAfter('KQMediaRawDown'), 1, 0, '');", call: "kq.mediaRecoderInit('c', () => {})",
    logs: ['mediabase init end', 'm_KQMediaRecorderInit empty error', 'mediaRecoderInit init err-1',
      'mediabase done end'], down: null },
];

for (const row of initFailures) {
  test(`a failed Init returns 0 and leaves the event loop free: ${row.name}`, async () => {
    const r = await runScenario(`
      ${row.before ?? OPEN}
      emit('ready');
      emit(${row.call});
      // Fires only if something still holds the event loop.
      setTimeout(() => { emit('held'); process.exit(0); }, 3000).unref();
    `, { script: row.script });
    assert.equal(r.status, 0, r.stderr);
    const groups = perCall(r);
    assert.deepEqual(groups.at(-1), { value: 0, logs: row.logs });
    assert.ok(!r.results.includes('held'), 'the event loop stays held');
    const downs = [...calls(r, 'KQMediaRawDown'), ...calls(r, 'KQMediaRecorderDown')];
    assert.deepEqual(downs.map((e) => [e.fn, e.handle]), row.down ? [row.down] : []);
  });
}

test('a setter refuses the first argument of the wrong kind and does not call the library',
  async () => {
    const rows = [
      ['kq.mediaRawSetJpg()', 'mediaRawSetJpg 0 parameter error'],
      ["kq.mediaRawSetJpg(String(h), ab, 1, 2)", 'mediaRawSetJpg 0 parameter error'],
      ['kq.mediaRawSetJpg(h, new Uint8Array(8), 1, 2)', 'mediaRawSetJpg 1 parameter error'],
      ["kq.mediaRawSetJpg(h, ab, '1', 2)", 'mediaRawSetJpg 2 parameter error'],
      ['kq.mediaRawSetJpg(h, ab, 1)', 'mediaRawSetJpg 3 parameter error'],
      ['kq.mediaRawSetRGBA(h, new Uint8Array(ab), 1, 2, 3, 4)', 'mediaRawSetRGBA 1 parameter error'],
      ["kq.mediaRawSetRGBA(h, Buffer.alloc(8), 'x')", 'mediaRawSetRGBA 1 parameter error'],
      ['kq.mediaRawSetRGBA(h, ab, 1, null, 3, 4)', 'mediaRawSetRGBA 3 parameter error'],
      ['kq.mediaRawSetRGBA(h, ab, 1, 2, 3, 4n)', 'mediaRawSetRGBA 5 parameter error'],
      ['kq.mediaRawSetPCM(h, new DataView(ab), 1, 2, 3, 4)', 'mediaRawSetPCM 1 parameter error'],
      ['kq.mediaRawSetPCM(h, ab, {}, 2, 3, 4)', 'mediaRawSetPCM 2 parameter error'],
      ["kq.mediaRawSetPCM(h, ab, 1, 2, '3', 4)", 'mediaRawSetPCM 4 parameter error'],
      ['kq.mediaRawSetPCM(h, ab, 1, 2, 3)', 'mediaRawSetPCM 5 parameter error'],
      ['kq.mediaRecoderWrite(r, new Uint8Array(8), 8)', 'parameter error'],
      ["kq.mediaRecoderWrite(r, ab, '8')", 'parameter error'],
      ['kq.mediaRecoderWrite(undefined, ab, 8)', 'parameter error'],
    ].map(([call, message]) => ({ call, result: -1, logs: [message] }));
    rows.push(
      { call: "kq.mediaRawSetYUV('1', 4, 2, 0)", result: -1, logs: [] },
      { call: "kq.mediaRawDone(String(h))", result: -1, logs: ['mediaRawDone enter', 'parameter error'] },
      { call: 'kq.mediaRecoderDone()', result: -1, logs: ['mediaRecorderDone enter', 'parameter error'] },
    );
    const { r, groups } = await runRows(rows, {
      setup: `${OPEN} const h = kq.mediaRawInit('c', () => {}); const r = kq.mediaRecoderInit('c', () => {});
        const ab = new ArrayBuffer(8);`,
      after: 'emit([kq.mediaRawDone(h), kq.mediaRecoderDone(r)]);',
    });
    assert.deepEqual(groups.at(-1).value, [0, 0], 'both instances are still live');
    const setters = r.journal.filter((e) => /Set|Write/.test(e.fn));
    assert.deepEqual(setters, []);
  });

test('numbers that name no live instance of the kind take each function\'s null path', async () => {
  // stale: released; others: never issued, not integral, of another kind.
  const bad = ['0', 'stale', 'h + 1000', 'NaN', 'Infinity', '1e300', '-h', 'h + 0.5', 'h - 0.25'];
  const rawSetters = [
    (x) => `kq.mediaRawSetJpg(${x}, ab, 1, 2)`,
    (x) => `kq.mediaRawSetYUV(${x}, 4, 2, 0)`,
    (x) => `kq.mediaRawSetRGBA(${x}, ab, 1, 2, 3, 4)`,
    (x) => `kq.mediaRawSetPCM(${x}, ab, 1, 2, 3, 4)`,
  ];
  const rows = [];
  for (const x of [...bad, 'r']) {
    for (const call of rawSetters) rows.push({ call: call(x), logs: ['handle null, error'] });
  }
  for (const x of [...bad.map((b) => b.replace(/\bh\b/g, 'r')), 'h']) {
    rows.push({ call: `kq.mediaRecoderWrite(${x}, ab, 8)`, logs: ['handle null, error'] });
  }
  for (const x of bad) {
    rows.push({ call: `kq.mediaRawDone(${x})`, logs: ['mediaRawDone enter', 'handle null, error'] });
    rows.push({ call: `kq.mediaRecoderDone(${x.replace(/\bh\b/g, 'r')})`,
      logs: ['mediaRecorderDone enter', 'mediaRecorderDone null, error'] });
  }
  for (const row of rows) row.result = -1;
  const { r, groups } = await runRows(rows, {
    setup: `${OPEN}
      const stale = kq.mediaRawInit('c', () => {});
      kq.mediaRawDone(stale);
      const h = kq.mediaRawInit('c', () => {});
      const r = kq.mediaRecoderInit('c', () => {});
      const ab = new ArrayBuffer(8);`,
    after: 'emit([kq.mediaRawDone(h), kq.mediaRecoderDone(r)]);',
  });
  assert.deepEqual(groups.at(-1).value, [0, 0], 'the live instances were not touched');
  assert.deepEqual(r.journal.filter((e) => /Set|Write/.test(e.fn)), []);
  assert.equal(calls(r, 'KQMediaRawDown').length, 2);
  assert.equal(calls(r, 'KQMediaRecorderDown').length, 1);
});

test('library statuses come back unchanged, logged by each setter\'s own rule', async () => {
  const frames = frameFile(tempDir(), 'f.yuv', 12, 2);
  const rows = [
    { call: 'kq.mediaRawSetJpg(h, ab, 1, 2)', result: -3, logs: [] },
    { call: 'kq.mediaRawSetJpg(h, ab, 1, 2)', result: 7, logs: [] },
    { call: 'kq.mediaRawSetRGBA(h, ab, 1, 2, 3, 4)', result: -5, logs: ['m_KQMediaRawSetRGBA error -5'] },
    { call: 'kq.mediaRawSetRGBA(h, ab, 1, 2, 3, 4)', result: 2, logs: [] },
    { call: 'kq.mediaRawSetPCM(h, ab, 1, 2, 3, 4)', result: -2, logs: ['m_KQMediaRawSetPCM error'] },
    { call: 'kq.mediaRawSetPCM(h, ab, 1, 2, 3, 4)', result: 1, logs: [] },
    { call: 'kq.mediaRawSetYUV(h, 4, 2, 0)', result: -4, logs: ['setYUV error -4'] },
    { call: 'kq.mediaRawSetYUV(h, 4, 2, 0)', result: 9, logs: [] },
    { call: 'kq.mediaRecoderWrite(r, ab, 8)', result: 3, logs: [] },
    { call: 'kq.mediaRecoderWrite(r, ab, 8)', result: -7,
      logs: ['m_KQMediaRecorderSetData error', 'setData error -7'] },
  ];
  const { r } = await runRows(rows, {
    setup: `${OPEN} const h = kq.mediaRawInit('c', () => {}); const r = kq.mediaRecoderInit('c', () => {});
      const ab = new ArrayBuffer(8);`,
    script: { status: { KQMediaRawSetJpg: [-3, 7], KQMediaRawSetRGBA: [-5, 2], KQMediaRawSetPCM: [-2, 1],
      KQMediaRawSetYUV: [-4, 9], KQMediaRecorderSetData: [3, -7] } },
    env: { KQMEDIA_FRAME_SOURCE: frames },
  });
  assert.equal(r.journal.filter((e) => /Set/.test(e.fn)).length, rows.length);
});

test('without the setter\'s entry point a setter answers -1 and Done skips the library', async () => {
  const frames = frameFile(tempDir(), 'f.yuv', 12, 1);
  const rows = [
    { call: 'kq.mediaRawSetJpg(h, ab, 1, 2)', result: -1, logs: [] },
    { call: 'kq.mediaRawSetYUV(h, 4, 2, 0)', result: -1, logs: ['setYUV error -1'] },
    { call: 'kq.mediaRawSetRGBA(h, ab, 1, 2, 3, 4)', result: -1, logs: ['m_KQMediaRawSetRGBA error -1'] },
    { call: 'kq.mediaRawSetPCM(h, ab, 1, 2, 3, 4)', result: -1, logs: [] },
    { call: 'kq.mediaRawDone(h)', result: 0, logs: ['mediaRawDone enter', 'mediabase done end'] },
  ];
  // The table cut after KQMediaRawInit: contextInit fails but keeps its record.
  const { r } = await runRows(rows, {
    setup: `kq.contextInit('', lib.cutAfter('KQMediaRawInit'), 1, 0, ''); const h = kq.mediaRawInit('c', () => {});
      const ab = new ArrayBuffer(8);`,
    env: { KQMEDIA_FRAME_SOURCE: frames },
  });
  assert.equal(calls(r, 'KQMediaRawInit').length, 1);

  const rec = await runRows([
    { call: 'kq.mediaRecoderWrite(r, new ArrayBuffer(8), 8)', result: -1,
      logs: ['m_KQMediaRecorderSetData empty error', 'setData error -1'] },
    { call: 'kq.mediaRecoderDone(r)', result: 0, logs: ['mediaRecorderDone enter', 'mediabase done end'] },
  ], { setup: `kq.contextInit('', lib.cutAfter('KQMediaRecorderInit'), 1, 0, ''); const r = kq.mediaRecoderInit('c', () => {});` });
  assert.equal(calls(rec.r, 'KQMediaRecorderInit').length, 1);
});

test('setters hand over their numbers as given and lend the buffers in place', async () => {
  const r = await runScenario(`${OPEN}
    const h = kq.mediaRawInit('c', () => {});
    const r = kq.mediaRecoderInit('c', () => {});
    const fresh = (n) => new Uint8Array(n).map((_, i) => 0xa0 + i).buffer;
    const hex = (ab) => Buffer.from(ab).toString('hex');
    const jpg = fresh(16), rgba = fresh(16), pcm = fresh(4098), rec = fresh(8);
    emit([
      kq.mediaRawSetJpg(h, jpg, 12, 2 ** 40 + 3),
      kq.mediaRawSetRGBA(h, rgba, 1920, 1080, -1, -9),
      kq.mediaRawSetPCM(h, pcm, 48000, 2, -3, 2 ** 53),
      kq.mediaRawSetPCM(h, fresh(7), 0, 0, 0, 0),
      kq.mediaRawSetPCM(h, fresh(3), 0, 0, 0, 0),
      kq.mediaRecoderWrite(r, rec, 5),
      kq.mediaRecoderWrite(r, rec, 0),
    ]);
    emit([hex(jpg), hex(rgba), hex(pcm.slice(0, 16)), hex(rec)]);
    kq.contextDone();
  `, {
    script: {
      readHead: true,
      writeBack: {
        KQMediaRawSetJpg: { offset: 1, hex: '0102' },
        KQMediaRawSetRGBA: { offset: 14, hex: '0304' },
        KQMediaRawSetPCM: { hex: '05' },
        KQMediaRecorderSetData: { offset: 4, hex: '0607' },
      },
    },
  });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results[0], [0, 0, 0, 0, 0, 0, 0]);
  // The bytes JavaScript filled in, with what the library wrote at offset.
  const pattern = (n, offset = 0, written = '') => {
    const b = Buffer.from(Array.from({ length: n }, (_, i) => 0xa0 + i));
    Buffer.from(written, 'hex').copy(b, offset);
    return hexOf(b);
  };
  const [jpg] = calls(r, 'KQMediaRawSetJpg');
  assert.deepEqual([jpg.a, jpg.pass, jpg.head], [12, String(2 ** 40 + 3), pattern(16)]);
  const [rgba] = calls(r, 'KQMediaRawSetRGBA');
  assert.deepEqual([rgba.a, rgba.b, rgba.c, rgba.pass, rgba.head], [1920, 1080, -1, '-9', pattern(16)]);
  const pcm = calls(r, 'KQMediaRawSetPCM');
  assert.deepEqual(pcm.map((e) => e.units), [1024, 1, 0], 'whole 4-byte units');
  assert.deepEqual([pcm[0].a, pcm[0].b, pcm[0].c, pcm[0].pass, pcm[0].head],
    [48000, 2, -3, String(2 ** 53), pattern(16)]);
  const rec = calls(r, 'KQMediaRecorderSetData');
  assert.deepEqual(rec.map((e) => [e.length, e.head]), [[5, pattern(5)], [0, '']]);
  assert.deepEqual(r.results[1], [pattern(16, 1, '0102'), pattern(16, 14, '0304'),
    pattern(16, 0, '05'), pattern(8, 4, '06')], 'what the library wrote is in the ArrayBuffers');
});

test('a recorder length that is negative or beyond the buffer never reaches the library',
  async () => {
    const { r } = await runRows([
      { call: 'kq.mediaRecoderWrite(r, ab, 9)', result: -1, logs: ['setData length error 9'] },
      { call: 'kq.mediaRecoderWrite(r, ab, -1)', result: -1, logs: ['setData length error -1'] },
      { call: 'kq.mediaRecoderWrite(r, ab, 2 ** 31)', result: -1, logs: ['setData length error -2147483648'] },
      { call: 'kq.mediaRecoderWrite(r, ab, 8)', result: 0, logs: [] },
    ], { setup: `${OPEN} const r = kq.mediaRecoderInit('c', () => {}); const ab = new ArrayBuffer(8);` });
    assert.deepEqual(calls(r, 'KQMediaRecorderSetData').map((e) => e.length), [8]);
  });

// Design note 10: the JPEG length is the only size the library receives, so
// it may not lend more than the buffer holds.
test('a JPEG length that is negative or beyond the buffer never reaches the library',
  async () => {
    const { r } = await runRows([
      { call: 'kq.mediaRawSetJpg(h, ab, 17, 0)', result: -1, logs: ['setJpg length error 17'] },
      { call: 'kq.mediaRawSetJpg(h, ab, 2 ** 30, 0)', result: -1, logs: ['setJpg length error 1073741824'] },
      { call: 'kq.mediaRawSetJpg(h, ab, -1, 0)', result: -1, logs: ['setJpg length error -1'] },
      { call: 'kq.mediaRawSetJpg(h, ab, 2 ** 32 + 20, 0)', result: -1, logs: ['setJpg length error 20'] },
      { call: 'kq.mediaRawSetJpg(h, ab, 16, 0)', result: 0, logs: [] },
      { call: 'kq.mediaRawSetJpg(h, ab, 0, 0)', result: 0, logs: [] },
    ], { setup: `${OPEN} const h = kq.mediaRawInit('c', () => {}); const ab = new ArrayBuffer(16);` });
    assert.deepEqual(calls(r, 'KQMediaRawSetJpg').map((e) => e.a), [16, 0]);
  });

test('mediaRawSetYUV hands over whole frames and starts over after the last whole one',
  async () => {
    const dir = tempDir();
    for (const frames of [2, 2.5]) {
      const file = frameFile(dir, `f${frames}.yuv`, 12, frames);
      const r = await runScenario(`${OPEN}
        const h = kq.mediaRawInit('c', () => {});
        emit([1, 2, 3, 4].map((pass) => kq.mediaRawSetYUV(h, 4, 2, pass)));
        kq.contextDone();
      `, { env: { KQMEDIA_FRAME_SOURCE: file } });
      assert.equal(r.status, 0, r.stderr);
      assert.deepEqual(r.results[0], [0, 0, 0, 0]);
      const yuv = calls(r, 'KQMediaRawSetYUV');
      const frame = (k) => hexOf(fs.readFileSync(file).subarray((k - 1) * 12, k * 12));
      assert.deepEqual(yuv.map((e) => e.head), [frame(1), frame(2), frame(1), frame(2)], `${frames} frames`);
      assert.deepEqual(yuv.map((e) => [e.width, e.height, e.pass]),
        [[4, 2, '1'], [4, 2, '2'], [4, 2, '3'], [4, 2, '4']]);
    }
  });

test('mediaRawSetYUV frame sizes: 3 x 3 takes 13 bytes, a zero dimension none', async () => {
  const file = path.join(tempDir(), 'bytes.yuv');
  const bytes = Buffer.from(Array.from({ length: 40 }, (_, i) => i));
  fs.writeFileSync(file, bytes);
  const r = await runScenario(`${OPEN}
    const h = kq.mediaRawInit('c', () => {});
    emit([kq.mediaRawSetYUV(h, 3, 3, 0), kq.mediaRawSetYUV(h, 0, 5, 0), kq.mediaRawSetYUV(h, 3, 3, 0)]);
    kq.contextDone();
  `, { env: { KQMEDIA_FRAME_SOURCE: file } });
  assert.deepEqual(r.results[0], [0, 0, 0]);
  const yuv = calls(r, 'KQMediaRawSetYUV');
  assert.deepEqual(yuv.map((e) => [e.width, e.height]), [[3, 3], [0, 5], [3, 3]]);
  assert.notEqual(yuv[1].data, '0', 'an empty frame still has an address');
  assert.deepEqual([yuv[0].head, yuv[2].head],
    [hexOf(bytes.subarray(0, 13)), hexOf(bytes.subarray(13, 26))], 'the empty frame read nothing');
});

// Width, height and pass-through value are read without a kind test: each
// host must fail such a read the same way, not convert the value ("4" is not
// 4), and the call still goes on with 0 in its place.
test('mediaRawSetYUV with a width, height or value that is not a number reads 0 and throws a TypeError',
  async () => {
    const file = path.join(tempDir(), 'bytes.yuv');
    fs.writeFileSync(file, Buffer.alloc(48, 7));
    const rows = [
      { args: "'4', 2, 9", lib: [0, 2, '9'] },
      { args: '4, true, 9', lib: [4, 0, '9'] },
      { args: "4, 2, '9'", lib: [4, 2, '0'] },
      { args: '4, 2, 9n', lib: [4, 2, '0'] },
      { args: 'null, {}', lib: [0, 0, '0'] },
      { args: '[4], 2, 9', lib: [0, 2, '9'] },
    ];
    const r = await runScenario(`${OPEN}
      const h = kq.mediaRawInit('c', () => {});
      for (const call of [${rows.map((row) => `() => kq.mediaRawSetYUV(h, ${row.args})`)}]) {
        try { emit(['returned', call()]); } catch (e) { emit([e.constructor.name, e.message, 'code' in e]); }
      }
      emit(kq.mediaRawSetYUV(h, 4, 2, 9));
      kq.contextDone();
    `, { env: { KQMEDIA_FRAME_SOURCE: file } });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [...rows.map(() => ['TypeError', 'A number was expected', false]), 0]);
    assert.deepEqual(calls(r, 'KQMediaRawSetYUV').map((e) => [e.width, e.height, e.pass]),
      [...rows.map((row) => row.lib), [4, 2, '9']]);
  });

// windows.test.js covers the same on Windows, where the C runtime keeps a
// copy of the environment of its own.
test('KQMEDIA_FRAME_SOURCE set in process.env at run time names the frame source',
  { skip: process.platform === 'win32' ? 'windows.test.js covers Windows' : skipOnHost({
    bun: 'process.env is an object of its own: changes made at run time never reach the environment '
      + 'that native code reads' }) },
  async () => {
    const file = path.join(tempDir(), 'late.yuv');
    fs.writeFileSync(file, Buffer.from('0102030405060708090a0b0c', 'hex'));
    const r = await runScenario(`${OPEN}
      process.env.KQMEDIA_FRAME_SOURCE = ${JSON.stringify(file)};
      const h = kq.mediaRawInit('c', () => {});
      emit(kq.mediaRawSetYUV(h, 4, 2, 0));
      kq.contextDone();
    `);
    assert.deepEqual(r.results, [0]);
    assert.deepEqual(calls(r, 'KQMediaRawSetYUV').map((e) => e.head), ['0102030405060708090a0b0c']);
  });

test('a frame source that is missing or too short gives -1; a larger frame later grows the buffer',
  async () => {
    const dir = tempDir();
    const short = frameFile(dir, 'short.yuv', 5, 1);
    const grow = path.join(dir, 'grow.yuv');
    const bytes = Buffer.from(Array.from({ length: 36 }, (_, i) => 0x40 + i));
    fs.writeFileSync(grow, bytes);
    const missing = path.join(dir, 'none.yuv');
    const rows = [
      { file: missing, logs: [`setYUV open error ${missing}`, 'setYUV error -1'] },
      { file: '', logs: ['setYUV open error E:/video/yuv/1080_1920_736.yuv', 'setYUV error -1'] },
      { file: short, logs: ['setYUV read error 12', 'setYUV error -1'] },
    ];
    for (const row of rows) {
      const { r } = await runRows([{ call: 'kq.mediaRawSetYUV(h, 4, 2, 0)', result: -1, logs: row.logs }],
        { setup: `${OPEN} const h = kq.mediaRawInit('c', () => {});`, env: { KQMEDIA_FRAME_SOURCE: row.file } });
      assert.deepEqual(calls(r, 'KQMediaRawSetYUV'), [], row.file);
    }
    const { r } = await runRows([
      { call: 'kq.mediaRawSetYUV(h, 2, 2, 0)', result: 0, logs: [] },
      { call: 'kq.mediaRawSetYUV(h, 4, 2, 0)', result: 0, logs: [] },
    ], { setup: `${OPEN} const h = kq.mediaRawInit('c', () => {});`, env: { KQMEDIA_FRAME_SOURCE: grow } });
    assert.deepEqual(calls(r, 'KQMediaRawSetYUV').map((e) => e.head),
      [hexOf(bytes.subarray(0, 6)), hexOf(bytes.subarray(6, 18))]);
  });

test('a Done function releases an instance of the other kind through that instance\'s own done',
  async () => {
    const { r } = await runRows([
      { call: 'kq.mediaRawDone(r)', result: 0, logs: ['mediaRawDone enter', 'mediabase done end'] },
      { call: 'kq.mediaRecoderDone(h)', result: 0, logs: ['mediaRecorderDone enter',
        'm_KQMediaRawDown enter', 'm_KQMediaRawDown end', 'mediabase done end'] },
      { call: 'kq.mediaRawDone(h)', result: -1, logs: ['mediaRawDone enter', 'handle null, error'] },
      { call: 'kq.mediaRecoderDone(r)', result: -1,
        logs: ['mediaRecorderDone enter', 'mediaRecorderDone null, error'] },
    ], { setup: `${OPEN} const h = kq.mediaRawInit('c', () => {}); const r = kq.mediaRecoderInit('c', () => {});` });
    const [rawInit] = calls(r, 'KQMediaRawInit');
    const [recInit] = calls(r, 'KQMediaRecorderInit');
    assert.deepEqual(r.journal.filter((e) => /Down$/.test(e.fn)).map((e) => [e.fn, e.handle]),
      [['KQMediaRecorderDown', recInit.handle], ['KQMediaRawDown', rawInit.handle]]);
  });
