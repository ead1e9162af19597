'use strict';
// Layers: how the layer reader fills a record from a JavaScript object, and
// how mediaConfluenceAddBackImg and mediaConfluenceProc hand records and
// lists to the library. Everything is checked in the stand-in's journal,
// which reads records and lists at their raw offsets.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { runScenario, calls, buildDir } = require('./helpers');


const TEXTS = ['scaleMode', 'imgName', 'imgValue', 'yuvSpace'];
const PLANES = ['pY', 'pU', 'pV'];

// A journal record as field values: texts as UTF-8 hex, addresses as
// "set" or null. Every text must be sound and in the form its length calls for.
function fields(record) {
  const out = {};
  for (const [k, v] of Object.entries(record)) {
    if (k === 'address' || k === 'planes') continue;
    if (TEXTS.includes(k)) {
      assert.equal(v.error, undefined, `${k}: ${v.error}`);
      assert.equal(v.terminated, true, `${k} ends with a zero byte`);
      assert.equal(v.form, v.length <= 15 ? 'inline' : 'block', `${k} form`);
      out[k] = v.hex;
    } else if (PLANES.includes(k)) {
      out[k] = v === '0' ? null : 'set';
    } else {
      out[k] = v;
    }
  }
  return out;
}

// An expected record, with texts given as JavaScript strings.
function record(values) {
  const out = { ...values };
  for (const k of TEXTS) out[k] = Buffer.from(out[k], 'utf8').toString('hex');
  return out;
}

// What `{}` gives: missing numbers are 0, missing texts "undefined".
const READ_EMPTY = {
  x: 0, y: 0, dstWidth: 0, dstHeight: 0, scaleMode: 'undefined', trackStyle: 0,
  imgName: '', imgValue: '', srcWidth: 0, srcHeight: 0, yuvSpace: 'undefined',
  pY: null, pU: null, pV: null, nYStride: 0, nUStride: 0, nVStride: 0,
};
// What a record holds once every read has failed.
const FAILED = { ...READ_EMPTY, scaleMode: '', yuvSpace: '' };

// Each row: the layer (made by scenarios/layers/layer-table.js under the
// row's name), the record the library receives,
// whether the call throws, and the plane bytes the library can read.
const layers = [
  { name: 'an empty object', expect: READ_EMPTY, threw: true },
  {
    name: 'trackStyle 2 reads only the common properties',
    expect: { ...READ_EMPTY, trackStyle: 2, scaleMode: 'fit', x: 1, y: 2, dstWidth: 3,
      dstHeight: 4, srcWidth: 5, srcHeight: 6, yuvSpace: 'BT709' },
  },
  {
    name: 'trackStyle 1 alone',
   
    expect: { ...READ_EMPTY, trackStyle: 1, imgName: 'undefined', imgValue: 'undefined',
      yuvSpace: 'BT709' },
  },
  {
    name: 'trackStyle "1" with its two texts',
    expect: { ...READ_EMPTY, trackStyle: 1, imgName: 'cam', imgValue: 'v'.repeat(40),
      yuvSpace: 'BT709' },
  },
  {
    name: 'numbers go through ToNumber and ToInt32, texts through ToString',
    expect: { ...READ_EMPTY, trackStyle: 2, x: 3, y: -3, dstWidth: 1, dstHeight: 0, srcWidth: 12,
      srcHeight: -(2 ** 31), scaleMode: '7', yuvSpace: 'BT709' },
  },
  {
    name: 'non-ASCII and zero characters are kept as UTF-8 bytes',
    expect: { ...READ_EMPTY, trackStyle: 1, scaleMode: '\u00e9', imgName: '\u00f1'.repeat(10),
      imgValue: 'a\u0000b', yuvSpace: 'BT709' },
  },
  {
    // Short texts are read in one step into a small buffer; these sit at its
    // edge, and the multi-byte characters would be cut at it.
    name: 'texts around 60 UTF-8 bytes come through whole',
    expect: { ...READ_EMPTY, trackStyle: 1, scaleMode: 'a'.repeat(59),
      imgName: 'b'.repeat(61) + '\u20ac', imgValue: 'c'.repeat(58) + '\ud83d\ude00' + 'd'.repeat(200),
      yuvSpace: 'BT709' },
  },
  {
    name: 'planes of any element type point at their first element',
    expect: { ...READ_EMPTY, srcHeight: 1, nYStride: 8, nUStride: 1, nVStride: 1,
      yuvSpace: 'BT601', pY: 'set', pU: 'set', pV: 'set' },
    planes: { pY: '0000803f00000040', pU: 'aa', pV: 'bb' },
  },
  {
    name: 'an ArrayBuffer or a DataView is no plane; the others still are',
    expect: { ...READ_EMPTY, srcHeight: 1, nUStride: 1, pU: 'set' },
    planes: { pU: 'cc' },
    threw: true,
  },
  { name: 'undefined', expect: FAILED, threw: true },
  { name: 'null', expect: FAILED, threw: true },
  { name: 'a number', expect: READ_EMPTY, threw: true },
  { name: 'a string', expect: READ_EMPTY, threw: true },
  {
    name: 'a getter that throws; every later read fails',
    expect: { ...FAILED, x: 1 },
    threw: 'boom',
  },
  {
    name: 'a BigInt that ToNumber refuses; every later read fails',
    expect: FAILED,
    threw: true,
  },
  {
    name: 'a Symbol that ToString refuses',
    expect: { ...READ_EMPTY, trackStyle: 2, x: 4, scaleMode: '', yuvSpace: 'BT709' },
    threw: true,
  },
];

test('mediaConfluenceAddBackImg reads each layer into one record', async (t) => {
  const r = await runScenario('layers/add-back-img',
    { params: { names: layers.map((l) => l.name) }, script: { status: { KQMediaCombineAddBackImg: -7 } } });
  assert.equal(r.status, 0, r.stderr);
  const seen = calls(r, 'KQMediaCombineAddBackImg');
  assert.equal(seen.length, layers.length, 'every layer reaches the library');
  assert.equal(r.logs.filter((l) => l === 'addBackImg i_err:-7').length, layers.length);
  for (const [i, row] of layers.entries()) {
    await t.test(row.name, () => {
      const outcome = r.results[i];
      if (row.threw === undefined) assert.deepEqual(outcome, { result: -7 });
      else if (row.threw === true) assert.equal(typeof outcome.threw, 'string', JSON.stringify(outcome));
      else assert.deepEqual(outcome, { threw: row.threw });
      assert.deepEqual(fields(seen[i].record), record(row.expect));
      if (row.planes) assert.deepEqual(seen[i].planes, row.planes);
    });
  }
});

test('a list of layers that all read cleanly gives the same records', async () => {
  // Long enough for the reads of a list to share their property names.
  const clean = layers.filter((row) => row.threw === undefined);
  assert.ok(clean.length >= 4);
  const r = await runScenario('layers/proc-list', { params: { names: clean.map((l) => l.name) } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [0]);
  const [proc] = calls(r, 'KQMediaCombineProc');
  assert.deepEqual(proc.records.map(fields), clean.map((row) => record(row.expect)));
  clean.forEach((row, i) => row.planes && assert.deepEqual(proc.records[i].planes, row.planes));
});

test('a list is read without running setters a program put on Object.prototype', async () => {
  // The reads of a list share property names made once per environment;
  // making them must not touch what the program defined on Object.prototype.
  const r = await runScenario('layers/prototype-setters');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [0, 0]);
  const [proc] = calls(r, 'KQMediaCombineProc');
  assert.deepEqual(proc.records.map(fields), [
    record({ ...READ_EMPTY, x: 1, trackStyle: 2, scaleMode: 'a', yuvSpace: 'BT709' }),
    record({ ...READ_EMPTY, x: 99, trackStyle: 2, yuvSpace: 'BT709' }),
  ]);
});

test('properties are read in their fixed order, and none after a failed read', async (t) => {
  const r = await runScenario('layers/read-order');
  assert.equal(r.status, 0, r.stderr);
  const common = ['x', 'y', 'dstWidth', 'dstHeight', 'trackStyle', 'srcWidth', 'srcHeight', 'scaleMode'];
  const expected = {
    0: [...common, 'nYStride', 'nUStride', 'nVStride', 'yuvSpace', 'pY', 'pU', 'pV'],
    1: [...common, 'imgName', 'imgValue'],
    2: common,
    failing: ['x', 'y', 'dstWidth'],
  };
  const [alone, inList] = r.results[0];
  await t.test('one layer', () => assert.deepEqual(alone, expected));
  await t.test('a list of four', () => assert.deepEqual(inList, expected));
});

// The list as the library saw it, with BigInt addresses.
function list(entry) {
  const { first, last, storageEnd, count } = entry.list;
  return { first: BigInt(first), last: BigInt(last), storageEnd: BigInt(storageEnd), count };
}

test('mediaConfluenceProc hands an empty array over as the empty list', async () => {
  const r = await runScenario('layers/proc-empty',
    { script: { status: { KQMediaCombineProc: 4 } } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [4]);
  const [proc] = calls(r, 'KQMediaCombineProc');
  assert.deepEqual(list(proc), { first: 0n, last: 0n, storageEnd: 0n, count: 0 });
  assert.deepEqual(proc.records, []);
  assert.ok(!r.logs.some((l) => l.startsWith('mediaConfluenceProc')), 'no line reports the status');
});

test('mediaConfluenceProc hands three layers over as one contiguous list in order', async () => {
  const r = await runScenario('layers/proc-three', { script: { status: { KQMediaCombineProc: -2 } } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [-2]);
  const [proc] = calls(r, 'KQMediaCombineProc');
  const l = list(proc);
  assert.equal(l.count, 3);
  assert.equal(l.last - l.first, 600n, 'first and one-past-last are 600 bytes apart');
  assert.ok(l.storageEnd >= l.last);
  assert.deepEqual(proc.records.map((rec) => BigInt(rec.address) - l.first), [0n, 200n, 400n]);
  assert.deepEqual(proc.records.map((rec) => [rec.x, rec.imgName.text]),
    [[10, 'n10'], [11, 'n11'], [12, 'n12']]);
});

test('a plane that views its buffer from byte 16 points 16 bytes into it', async () => {
  const r = await runScenario('layers/plane-offset');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [0]);
  const [proc] = calls(r, 'KQMediaCombineProc');
  const [offset, start] = proc.records.map((rec) => BigInt(rec.pY));
  assert.notEqual(start, 0n);
  assert.equal(offset - start, 16n);
});

test('a hole ends the reading: it and every later element are all zero, empty and null',
  async () => {
    const r = await runScenario('layers/hole');
    assert.equal(r.status, 0, r.stderr);
    assert.equal(typeof r.results[0].threw, 'string');
    assert.equal(r.results[1], 0, 'the element after the hole is never read');
    const [proc] = calls(r, 'KQMediaCombineProc');
    assert.equal(proc.list.count, 3);
    assert.deepEqual(proc.records.map(fields), [
      record({ ...READ_EMPTY, x: 1, trackStyle: 2, scaleMode: 'fit', yuvSpace: 'BT709' }),
      record(FAILED), record(FAILED),
    ]);
  });

test('a second argument that is not an array gives the empty list and throws', async (t) => {
  const args = ['an array-like object', 'a missing argument'];
  const r = await runScenario('layers/not-array');
  assert.equal(r.status, 0, r.stderr);
  const procs = calls(r, 'KQMediaCombineProc');
  for (const [i, name] of args.entries()) {
    await t.test(name, () => {
      assert.equal(typeof r.results[i].threw, 'string');
      assert.deepEqual(list(procs[i]), { first: 0n, last: 0n, storageEnd: 0n, count: 0 });
    });
  }
});

test('without the entry points the layers are still read, and only AddBackImg logs', async () => {
  const r = await runScenario('layers/without-entry-points');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [[true, -1, -1, 3], { threw: 'read anyway' }]);
  const from = r.logs.indexOf('mediaConfluenceInit end');
  assert.deepEqual(r.logs.slice(from + 1, from + 3), ['addBackImg i_err:-1', 'mediaDone enter']);
  assert.equal(r.journal.filter((e) => /AddBackImg|Proc/.test(e.fn)).length, 0);
});

test('an array longer than 65536 layers is refused before any element is read', async () => {
  const r = await runScenario('layers/too-many');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [[-1, 0]]);
  assert.ok(r.logs.includes('mediaConfluenceProc layer count error 65537'));
  assert.equal(calls(r, 'KQMediaCombineProc').length, 0);
});

// Design note 6: a YUV layer whose planes are shorter than its strides and
// source height need (4:2:0) is refused, and so is one whose source size is
// negative or whose strides are shorter than their rows (the library gets
// each plane's first byte, so it would read before or past the plane). Each
// row: the three planes of a layer with srcHeight 3, nYStride 4, nUStride 8,
// nVStride 8 (Y needs 12 bytes, U and V need 8 * ceil(3 / 2) = 16 each),
// fields that replace those, and whether the layer is taken. The planes are
// made by scenarios/layers/plane-sizes.js under the row's name (those it does
// not name fit).
const planeRows = [
  { name: 'planes exactly long enough', ok: true },
  { name: 'lengths counted in bytes, not elements', ok: true },
  { name: 'a Y plane one byte short', ok: false },
  { name: 'a U plane one byte short of ceil(3 / 2) rows', ok: false },
  { name: 'a V plane one byte short', ok: false },
  { name: 'a Y plane that starts 5 bytes into 16', ok: false },
  { name: 'strides exactly as wide as their rows', fields: { srcWidth: 3, nUStride: 2, nVStride: 2 }, ok: true },
  { name: 'a negative srcWidth', fields: { srcWidth: -1 }, ok: false },
  { name: 'a negative srcHeight', fields: { srcHeight: -3 }, ok: false },
  { name: 'a negative Y stride', fields: { nYStride: -4 }, ok: false },
  { name: 'negative U and V strides', fields: { nUStride: -8, nVStride: -8 }, ok: false },
  { name: 'a Y stride below srcWidth', fields: { srcWidth: 5 }, ok: false },
  { name: 'a U stride below ceil(srcWidth / 2)', fields: { srcWidth: 3, nUStride: 1 }, ok: false },
  { name: 'a V stride below ceil(srcWidth / 2)', fields: { srcWidth: 3, nUStride: 2, nVStride: 1 }, ok: false },
];

test('planes that the library would read outside of are refused', async (t) => {
  const r = await runScenario('layers/plane-sizes',
    { params: { rows: planeRows.map((p) => ({ name: p.name, fields: p.fields || {} })) } });
  assert.equal(r.status, 0, r.stderr);
  const lines = r.logs.filter((l) => /addBackImg|mediaConfluenceProc/.test(l));
  let line = 0;
  for (const [i, row] of planeRows.entries()) {
    const expectLines = row.ok ? ['addBackImg i_err:0']
      : ['addBackImg plane size error', 'addBackImg i_err:-1', 'mediaConfluenceProc layer 1 plane size error'];
    const got = lines.slice(line, line + expectLines.length);
    line += expectLines.length;
    await t.test(row.name, () => {
      assert.deepEqual(r.results[i], row.ok
        ? [[0, 0], ['KQMediaCombineAddBackImg', 'KQMediaCombineProc']]
        : [[-1, -1], []]);
      assert.deepEqual(got, expectLines);
    });
  }
  assert.equal(line, lines.length, 'no other lines');
});

test('a later layer that shrinks an earlier layer\'s buffer gets the layers refused', async () => {
  const r = await runScenario('layers/shrink');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [[0, -1]]);
  assert.equal(calls(r, 'KQMediaCombineProc').length, 1, 'only the intact layers reach the library');
  assert.ok(r.logs.includes('mediaConfluenceProc layer 0 plane size error'));
});

// Each row: a getter that releases what the call is working for, run from
// mediaConfluenceAddBackImg and from mediaConfluenceProc.
const releases = [
  { name: 'the composition itself' },
  { name: 'the whole context' },
];

for (const row of releases) {
  test(`a getter may release ${row.name} while its layer is read`, async () => {
    const r = await runScenario('layers/release-in-getter', { params: { release: row.name }, timeout: 20000 });
    assert.equal(r.killed, false, 'the call does not hang');
    assert.equal(r.status, 0, r.stderr);
    // The release succeeds; the call that was reading gives up, and the handle is dead.
    assert.deepEqual(r.results, [[[0, { result: -1 }, ''], [0, { result: -1 }, '']]]);
    assert.equal(r.journal.filter((e) => /AddBackImg|Proc|GetJpg/.test(e.fn)).length, 0);
    assert.equal(calls(r, 'KQMediaCombineDone').length, 2);
  });
}

// The interned names belong to the environment and are made as the module
// registers there. Made on first use instead, a first list read with an
// exception pending could not make them, and every later list would read by
// C string. The probe module prepares its environment as the addon does.
test('a first list read with an exception pending leaves later lists their interned names', (t) => {
  const probe = path.join(buildDir, 'test', 'unit', 'kq_layer_names_probe.node');
  if (!fs.existsSync(probe)) {
    t.skip('the probe is built with the C++ units');
    return;
  }
  const { namesShared } = require(probe);
  assert.throws(() => namesShared(true), /pending while the layers are read/);
  assert.equal(namesShared(false), true);
});
