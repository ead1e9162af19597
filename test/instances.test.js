'use strict';
// Raw push and recorder instances: their Init and Done patterns, the setters,
// the frame source of mediaRawSetYUV, and numbers that name no live instance.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { runScenario, stepsAfter, calls, tempDir, skipOnHost } = require('./helpers');

const TABLES = require('./scenarios/instances/tables');

// Runs the calls of one table of scenarios/instances/tables.js in one child
// and checks each one's result and the log lines it wrote (`expected`, the
// table's own rows unless given). Returns the scenario's result and the steps
// after the last row for further checks.
async function runRows(table, { script, env } = {}, expected = TABLES[table].rows) {
  const r = await runScenario('instances/rows', { params: { table }, script, env });
  assert.equal(r.status, 0, r.stderr);
  const steps = stepsAfter(r, 'ready');
  TABLES[table].rows.forEach((row, i) => {
    assert.deepEqual([steps[i].value, steps[i].logs], [expected[i].result, expected[i].logs], String(row.call));
  });
  // Without the messages after the last emit.
  return { r, groups: steps.slice(expected.length, -1) };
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
    const r = await runScenario('instances/raw-round', { script: { status: { KQMediaRawInit: 3 } } });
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
    const r = await runScenario('instances/recorder-round', { script: { handles: { KQMediaRecorderInit: '4660' } } });
    assert.equal(r.status, 0, r.stderr);
    assert.ok(r.results[0] > 0);
    assert.equal(r.results[1], 0);
    assert.deepEqual(r.logs.slice(1),
      ['mediabase init end', 'mediaRecorderDone enter', 'mediabase done end']);
    const [init] = calls(r, 'KQMediaRecorderInit');
    assert.equal(init.config, 'rec ✓');
    assert.deepEqual(calls(r, 'KQMediaRecorderDown').map((e) => e.handle), ['4660']);
  });

// Each row: the Init call (made by the scenario under the row's name), its
// log lines, and the handle KQ...Down receives (null: not called). The child
// must leave its event loop by itself: the bridge is released again.
const initFailures = [
  { name: 'raw, no arguments',
    logs: ['mediaRawInit enter', 'the is not string error'], down: null },
  { name: 'raw, no function',
    logs: ['mediaRawInit enter', 'the 1 parameter is not fucntion error'], down: null },
  { name: 'recorder, a number as text',
    logs: ['the is not string error'], down: null },
  { name: 'raw, after contextDone',
    logs: ['mediaRawInit enter', 'mediabase init end', 'm_context empty error',
      'mediaRawInit init err-1', 'mediabase done end'], down: null },
  { name: 'recorder, after contextDone',
    logs: ['mediabase init end', 'm_context empty error', 'mediaRecoderInit init err-1',
      'mediabase done end'], down: null },
  { name: 'raw, before any contextInit (log still off)', logs: [], down: null },
  { name: 'raw, KQMediaRawInit fails',
    script: { status: { KQMediaRawInit: -5 }, handles: { KQMediaRawInit: '77' } },
    logs: ['mediaRawInit enter', 'mediabase init end', 'm_KQMediaRawInit error',
      'mediaRawInit init err-5', 'm_KQMediaRawDown enter', 'm_KQMediaRawDown end',
      'mediabase done end'], down: ['KQMediaRawDown', '77'] },
  { name: 'recorder, KQMediaRecorderInit fails without writing a handle',
    script: { status: { KQMediaRecorderInit: -5 }, handles: { KQMediaRecorderInit: null } },
    logs: ['mediabase init end', 'm_KQMediaRecorderInit i_err:-5', 'mediaRecoderInit init err-5',
      'mediabase done end'], down: ['KQMediaRecorderDown', '0'] },
  { name: 'raw, the library lacks KQMediaRawInit',
    logs: ['mediaRawInit enter', 'mediabase init end', 'm_context m_KQMediaRawInit empty error',
      'mediaRawInit init err-1', 'mediabase done end'], down: null },
  { name: 'recorder, the library lacks KQMediaRecorderInit',
    logs: ['mediabase init end', 'm_KQMediaRecorderInit empty error', 'mediaRecoderInit init err-1',
      'mediabase done end'], down: null },
];

for (const row of initFailures) {
  test(`a failed Init returns 0 and leaves the event loop free: ${row.name}`, async () => {
    const r = await runScenario('instances/failed-init', { params: { row: row.name }, script: row.script });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.steps.at(-2), { value: 0, logs: row.logs });
    assert.ok(!r.results.includes('held'), 'the event loop stays held');
    const downs = [...calls(r, 'KQMediaRawDown'), ...calls(r, 'KQMediaRecorderDown')];
    assert.deepEqual(downs.map((e) => [e.fn, e.handle]), row.down ? [row.down] : []);
  });
}

test('a setter refuses the first argument of the wrong kind and does not call the library',
  async () => {
    const { r, groups } = await runRows('setterRefusals');
    assert.deepEqual(groups.at(-1).value, [0, 0], 'both instances are still live');
    const setters = r.journal.filter((e) => /Set|Write/.test(e.fn));
    assert.deepEqual(setters, []);
  });

test('numbers that name no live instance of the kind take each function\'s null path', async () => {
  const { r, groups } = await runRows('noInstance');
  assert.deepEqual(groups.at(-1).value, [0, 0], 'the live instances were not touched');
  assert.deepEqual(r.journal.filter((e) => /Set|Write/.test(e.fn)), []);
  assert.equal(calls(r, 'KQMediaRawDown').length, 2);
  assert.equal(calls(r, 'KQMediaRecorderDown').length, 1);
});

test('library statuses come back unchanged, logged by each setter\'s own rule', async () => {
  const frames = frameFile(tempDir(), 'f.yuv', 12, 2);
  const { r } = await runRows('statuses', {
    script: { status: { KQMediaRawSetJpg: [-3, 7], KQMediaRawSetRGBA: [-5, 2], KQMediaRawSetPCM: [-2, 1],
      KQMediaRawSetYUV: [-4, 9], KQMediaRecorderSetData: [3, -7] } },
    env: { KQMEDIA_FRAME_SOURCE: frames },
  });
  assert.equal(r.journal.filter((e) => /Set/.test(e.fn)).length, TABLES.statuses.rows.length);
});

test('without the setter\'s entry point a setter answers -1 and Done skips the library', async () => {
  const frames = frameFile(tempDir(), 'f.yuv', 12, 1);
  const { r } = await runRows('rawWithoutSetters', { env: { KQMEDIA_FRAME_SOURCE: frames } });
  assert.equal(calls(r, 'KQMediaRawInit').length, 1);

  const rec = await runRows('recorderWithoutSetData');
  assert.equal(calls(rec.r, 'KQMediaRecorderInit').length, 1);
});

test('setters hand over their numbers as given and lend the buffers in place', async () => {
  const r = await runScenario('instances/lent-buffers', {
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
    const { r } = await runRows('recorderLengths');
    assert.deepEqual(calls(r, 'KQMediaRecorderSetData').map((e) => e.length), [8]);
  });

// Design note 10: the JPEG length is the only size the library receives, so
// it may not lend more than the buffer holds.
test('a JPEG length that is negative or beyond the buffer never reaches the library',
  async () => {
    const { r } = await runRows('jpegLengths');
    assert.deepEqual(calls(r, 'KQMediaRawSetJpg').map((e) => e.a), [16, 0]);
  });

test('mediaRawSetYUV hands over whole frames and starts over after the last whole one',
  async () => {
    const dir = tempDir();
    for (const frames of [2, 2.5]) {
      const file = frameFile(dir, `f${frames}.yuv`, 12, frames);
      const r = await runScenario('instances/yuv-passes', { env: { KQMEDIA_FRAME_SOURCE: file } });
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
  const r = await runScenario('instances/yuv-sizes', { env: { KQMEDIA_FRAME_SOURCE: file } });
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
    const r = await runScenario('instances/yuv-not-numbers', {
      params: { args: rows.map((row) => row.args) }, env: { KQMEDIA_FRAME_SOURCE: file } });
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
    const r = await runScenario('instances/late-frame-source', { params: { file } });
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
      const { r } = await runRows('yuvFailure', { env: { KQMEDIA_FRAME_SOURCE: row.file } },
        [{ result: -1, logs: row.logs }]);
      assert.deepEqual(calls(r, 'KQMediaRawSetYUV'), [], row.file);
    }
    const { r } = await runRows('yuvGrowth', { env: { KQMEDIA_FRAME_SOURCE: grow } });
    assert.deepEqual(calls(r, 'KQMediaRawSetYUV').map((e) => e.head),
      [hexOf(bytes.subarray(0, 6)), hexOf(bytes.subarray(6, 18))]);
  });

test('a Done function releases an instance of the other kind through that instance\'s own done',
  async () => {
    const { r } = await runRows('crossKindDone');
    const [rawInit] = calls(r, 'KQMediaRawInit');
    const [recInit] = calls(r, 'KQMediaRecorderInit');
    assert.deepEqual(r.journal.filter((e) => /Down$/.test(e.fn)).map((e) => [e.fn, e.handle]),
      [['KQMediaRecorderDown', recInit.handle], ['KQMediaRawDown', rawInit.handle]]);
  });
