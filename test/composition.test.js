'use strict';
// The composition instance: mediaConfluenceInit, mediaConfluenceDone,
// mediaConfluenceGetJpg, and the handles that all composition functions take.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runScenario, calls } = require('./helpers');

const INIT_OK = (status) => [
  'mediaConfluenceInit enter', 'mediabase init end', `KQMediaConfluence i_err:${status}`,
  'mediaConfluenceInit init end ', 'mediaConfluenceInit end',
];
const DONE_OK = ['mediaDone enter', 'KQMediaCombineDone enter', 'KQMediaCombineDone end',
  'mediabase done end'];

// The log lines after contextInit's own.
function afterContext(r) {
  const i = r.logs.indexOf('KQMediaContext::init enter');
  const rest = r.logs.slice(i + 1);
  const end = rest.indexOf('contextDone kernal enter');
  return end < 0 ? rest : rest.slice(0, end);
}

test('a composition logs every step of its Init and Done and hands its own handle back',
  async () => {
    const r = await runScenario('composition/round', { script: { status: { KQMediaCombineInit: 3 }, handles: { KQMediaCombineInit: '77' } } });
    assert.equal(r.status, 0, r.stderr);
    const [handle, done] = r.results;
    assert.ok(Number.isInteger(handle) && handle > 0, `handle ${handle}`);
    assert.equal(done, 0);
    assert.deepEqual(afterContext(r), [...INIT_OK(3), ...DONE_OK]);
    const [init] = calls(r, 'KQMediaCombineInit');
    assert.equal(init.user, String(handle), 'the user pointer names the instance');
    assert.notEqual(init.cb, '0');
    assert.deepEqual(calls(r, 'KQMediaCombineDone').map((e) => [e.handle, e.found]), [['77', true]]);
  });

// Each row: how the scenario reaches mediaConfluenceInit (in the scenario),
// the log lines it writes, and what the journal shows of the library's composition calls.
const initFailures = [
  {
    name: 'there is no context',
    lines: ['mediaConfluenceInit enter', 'mediabase init end', 'm_context empty error',
      'mediaConfluenceInit init err-1', 'mediabase done end'],
    combine: [],
  },
  {
    name: 'the context lacks KQMediaCombineInit',
    lines: ['mediaConfluenceInit enter', 'mediabase init end', 'KQMediaConfluence empty error',
      'mediaConfluenceInit init err-1', 'mediabase done end'],
    combine: [],
  },
  {
    name: 'KQMediaCombineInit returns a negative status',
    script: { status: { KQMediaCombineInit: -4 }, handles: { KQMediaCombineInit: '91' } },
    lines: ['mediaConfluenceInit enter', 'mediabase init end', 'KQMediaConfluence error',
      'mediaConfluenceInit init err-4', 'KQMediaCombineDone enter', 'KQMediaCombineDone end',
      'mediabase done end'],
    // Released with the handle as the library left it.
    combine: [['KQMediaCombineInit', '91'], ['KQMediaCombineDone', '91']],
  },
  {
    name: 'the configuration is not a string',
    lines: ['mediaConfluenceInit enter', 'the is not string error'],
    combine: [],
  },
  {
    name: 'the callback is not a function',
    lines: ['mediaConfluenceInit enter', 'the 1 parameter is not fucntion error'],
    combine: [],
  },
];

for (const row of initFailures) {
  test(`mediaConfluenceInit answers 0 when ${row.name}`, async () => {
    const r = await runScenario('composition/failed-init', { params: { row: row.name }, script: row.script });
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [0]);
    const start = r.logs.indexOf('mediaConfluenceInit enter');
    assert.deepEqual(r.logs.slice(start, start + row.lines.length), row.lines);
    assert.equal(r.logs[start + row.lines.length], 'contextDone kernal enter',
      'nothing more is written');
    const combine = r.journal.filter((e) => e.fn.startsWith('KQMediaCombine'));
    assert.deepEqual(combine.map((e) => [e.fn, e.handle]), row.combine);
  });
}

test('the configuration reaches the library as a library string, inline up to 15 bytes',
  async () => {
    const configs = ['', 'a'.repeat(15), 'b'.repeat(16), 'ab\u0000cd', 'caf\u00e9'];
    const r = await runScenario('composition/configs', { params: { configs } });
    assert.equal(r.status, 0, r.stderr);
    const seen = calls(r, 'KQMediaCombineInit').map((e) => e.config);
    const pick = ({ length, capacity, form, hex, terminated, error }) =>
      ({ length, capacity, form, hex, terminated, error });
    assert.deepEqual(seen.map(pick), [
      { length: 0, capacity: 15, form: 'inline', hex: '', terminated: true, error: undefined },
      { length: 15, capacity: 15, form: 'inline', hex: '61'.repeat(15), terminated: true, error: undefined },
      { length: 16, capacity: 16, form: 'block', hex: '62'.repeat(16), terminated: true, error: undefined },
      // Only up to the zero character.
      { length: 2, capacity: 15, form: 'inline', hex: '6162', terminated: true, error: undefined },
      // UTF-8, no code-page conversion.
      { length: 5, capacity: 15, form: 'inline', hex: '636166c3a9', terminated: true, error: undefined },
    ]);
    assert.equal(seen[0].inlineHex.slice(0, 2), '00', 'the empty text has a zero byte at offset 0');
  });

// Each row: the picture the library builds, and the text JavaScript gets.
const pictures = [
  { name: 'an inline answer with zero bytes inside', picture: { hex: '61 00 62 00' }, text: 'a\u0000b\u0000' },
  { name: 'a block answer of capacity 31 and length 3', picture: { text: 'xyz', form: 'block', capacity: 31 }, text: 'xyz' },
  { name: 'a block answer longer than the inline storage', picture: { text: 'data:' + 'Q'.repeat(40) }, text: 'data:' + 'Q'.repeat(40) },
  { name: 'an empty answer', picture: { text: '' }, text: '' },
  { name: 'an absent answer', picture: null, text: '' },
];

test('mediaConfluenceGetJpg copies the picture answer by its length', async (t) => {
  const r = await runScenario('composition/pictures',
    { params: { pictures: pictures.map((p) => p.picture) }, script: {} });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(calls(r, 'script.error').length, 0, JSON.stringify(calls(r, 'script.error')));
  assert.equal(calls(r, 'KQMediaCombineGetJpg').length, pictures.length);
  assert.ok(!r.logs.some((l) => l.startsWith('mediaConfluenceGetJpg')),
    'a live instance writes no GetJpg line');
  for (const [i, row] of pictures.entries()) {
    await t.test(row.name, () => assert.equal(r.results[i], row.text));
  }
});

test('mediaConfluenceGetJpg answers "" without a line when the context lacks its entry point',
  async () => {
    const r = await runScenario('composition/no-get-jpg');
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [true, '']);
    assert.ok(r.logs.includes('not find functionKQMediaCombineGetJpg '));
    assert.ok(!r.logs.some((l) => l.startsWith('mediaConfluenceGetJpg')));
  });

test('mediaConfluenceGetJpg without an argument logs and throws', async () => {
  const r = await runScenario('composition/get-jpg-no-argument');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.results, [['threw', true]]);
  assert.ok(r.logs.includes('mediaConfluenceGetJpg null, error'));
  assert.equal(calls(r, 'KQMediaCombineGetJpg').length, 0);
});

// Numbers that name no live composition (the scenario makes them).
const notCompositions = [
  { name: 'handle 0' },
  { name: 'a released handle' },
  { name: 'a number never handed out' },
  { name: 'a fraction next to a live handle' },
  { name: 'the handle of a raw push instance' },
];

test('the composition functions take the null path for a number that names no composition',
  async (t) => {
    const r = await runScenario('composition/not-compositions',
      { params: { handles: notCompositions.map((c) => c.name) } });
    assert.equal(r.status, 0, r.stderr);
    for (const [i, row] of notCompositions.entries()) {
      await t.test(row.name, () => assert.deepEqual(r.results[i], ['', -1, -1, 0, []]));
    }
    const nullLines = r.logs.filter((l) => l.endsWith('null, error'));
    assert.deepEqual(nullLines, notCompositions.flatMap(() => ['mediaConfluenceGetJpg null, error',
      'null, error', 'mediaConfluenceProc null, error']));
    // The live ones still work afterwards.
    assert.deepEqual(r.results[notCompositions.length], [true, 0, 0]);
  });

test('a handle that is not a number logs the null line and throws from each function',
  async () => {
    const r = await runScenario('composition/not-numbers');
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [['threw', true], ['threw', true], ['threw', true]]);
    const lines = afterContext(r).slice(INIT_OK(0).length, INIT_OK(0).length + 3);
    assert.deepEqual(lines, ['mediaConfluenceGetJpg null, error', 'null, error',
      'mediaConfluenceProc null, error']);
    assert.equal(r.journal.filter((e) => /GetJpg|AddBackImg|Proc/.test(e.fn)).length, 0);
  });

test('mediaConfluenceDone refuses a non-number and a stale handle, and releases another kind',
  async () => {
    const r = await runScenario('composition/done-refusals');
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(r.results, [[-1, 0, -1, 0, -1]]);
    const lines = afterContext(r);
    const from = lines.indexOf('mediaDone enter');
    assert.deepEqual(lines.slice(from, from + 2), ['mediaDone enter', 'parameter error']);
    assert.deepEqual(lines.slice(from + 2, from + 6), DONE_OK);
    assert.deepEqual(lines.slice(from + 6, from + 8), ['mediaDone enter', 'handle null, error']);
    assert.equal(calls(r, 'KQMediaCombineDone').length, 1);
    assert.equal(calls(r, 'KQMediaRawDown').length, 1, 'the raw instance went through its own done');
  });
