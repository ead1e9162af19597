'use strict';
// Audio capture: mediaAudCapInit, mediaAudCapStart, mediaAudCapRead and
// mediaAudCapDone, checked against what the stand-in library received.
const test = require('node:test');
const assert = require('node:assert/strict');
const helpers = require('./helpers');

const { runScenario, calls, lib, skipOnHost } = helpers;

const STARTUP = ['wrapper init enter', 'wrapper init end'];
const DEFAULT_LIST = '["Mic A","Mic B"]';

// The steps after the one that emitted `marker`.
const stepsAfter = (r, marker = 'go') => helpers.stepsAfter(r, marker);

function ok(r) {
  assert.equal(r.status, 0, `exit ${r.status} ${r.signal}\n${r.stderr}`);
}

const hex = (s) => Buffer.from(s, 'utf8').toString('hex');

test('a capture round hands every value through unchanged and logs each step', async () => {
  const r = await runScenario('audio/round', {
    script: {
      handles: { KQMediaAudCapInit: '18446744073709551615' },
      capFormat: { bits: 24, samplerate: 44100, channels: -1 },
      readValues: { first: 480, second: '-3' },
      status: { KQMediaAudCapStart: 3, KQMediaAudCapRead: 7, KQMediaAudCapDone: 5 },
    },
  });
  ok(r);
  const s = r.steps;
  assert.deepEqual(s[1], {
    value: ['number', true, [true, [DEFAULT_LIST]]],
    logs: [`list device ${DEFAULT_LIST}`, `toGBk device ${DEFAULT_LIST}`],
  });
  assert.deepEqual(s[2], {
    value: [3, [true, [24, 44100, -1]]],
    logs: ['audDevice Mic A', 'm_KQMediaAudCapStart bits:24 samplerate:44100 channels:-1',
      'mediaAudCapStart bits:24 samplerate:44100 channels:-1'],
  });
  assert.deepEqual(s[3], { value: [7, [true, [480, -3]]], logs: [] });
  assert.deepEqual(s[4], { value: 0, logs: ['mediaAudCapDone enter'] });

  const lh = '18446744073709551615';
  const fns = r.journal.map((e) => e.fn).filter((f) => f.startsWith('KQMediaAudCap'));
  assert.deepEqual(fns, ['KQMediaAudCapInit', 'KQMediaAudCapStart', 'KQMediaAudCapRead',
    'KQMediaAudCapDone']);
  assert.equal(calls(r, 'KQMediaAudCapInit')[0].handle, lh);
  const [start] = calls(r, 'KQMediaAudCapStart');
  assert.equal(start.handle, lh);
  assert.equal(start.device.text, 'Mic A');
  const [read] = calls(r, 'KQMediaAudCapRead');
  assert.equal(read.handle, lh);
  assert.equal(read.units, '1024');
  assert.notEqual(read.buffer, '0');
  const [done] = calls(r, 'KQMediaAudCapDone');
  assert.equal(done.handle, lh);
  assert.equal(done.found, true);
});

test('before the first contextInit mediaAudCapInit returns 0 and writes nothing', async () => {
  const r = await runScenario('audio/before-context');
  ok(r);
  assert.deepEqual(r.lines, [...STARTUP, '@@0', '@@[]']);
});

// Each row: the library and script, what runs before mediaAudCapInit, the
// lines it logs, and the handle KQMediaAudCapDone must receive (null: never
// called).
const failedInits = [
  {
    name: 'there is no context any more',
    before: 'there is no context any more',
    lines: ['deviceList m_context empty error', 'init error', 'done m_context empty error'],
    doneWith: null,
  },
  {
    name: 'the library lacks KQMediaAudCapInit',
    main: lib.cutBefore('KQMediaAudCapInit'),
    lines: ['deviceList empty error'],
    doneWith: null,
  },
  {
    name: 'the device list is empty and a handle was stored',
    script: { deviceList: { text: '' }, handles: { KQMediaAudCapInit: '77' } },
    lines: ['deviceList empty error', 'init error'],
    doneWith: '77',
  },
  {
    name: 'the device list is an empty block',
    script: { deviceList: { text: '', form: 'block', capacity: 31 } },
    lines: ['deviceList empty error', 'init error'],
    doneWith: 'stored',
  },
  {
    name: 'the device list is absent',
    script: { deviceList: null },
    lines: ['deviceList empty error', 'init error'],
    doneWith: 'stored',
  },
  {
    name: 'the device list is empty and no handle was stored',
    script: { deviceList: { text: '' }, handles: { KQMediaAudCapInit: null } },
    lines: ['deviceList empty error', 'init error'],
    doneWith: null,
    // Without a handle the library's object cannot be handed back.
    leaked: 1,
  },
];

for (const row of failedInits) {
  test(`mediaAudCapInit returns 0 without calling back when ${row.name}`, async () => {
    const r = await runScenario('audio/failed-init',
      { params: { main: row.main, before: row.before }, script: row.script });
    ok(r);
    assert.deepEqual(stepsAfter(r)[0], { value: [0, []], logs: row.lines });
    const dones = calls(r, 'KQMediaAudCapDone');
    if (row.doneWith === null) {
      assert.equal(dones.length, 0);
    } else {
      const [init] = calls(r, 'KQMediaAudCapInit');
      const expected = row.doneWith === 'stored' ? init.handle : row.doneWith;
      assert.notEqual(expected, null);
      assert.equal(init.handle, expected);
      assert.equal(dones.length, 1);
      assert.equal(dones[0].handle, expected);
      assert.equal(dones[0].found, true);
    }
    assert.equal(calls(r, 'object.leaked').length, row.leaked || 0);
  });
}

// Each row: the device list as the library builds it, and the text that the
// callback and both log lines show.
const deviceLists = [
  { name: '15 bytes inline', list: { text: 'abcdefghijklmno' }, expected: 'abcdefghijklmno' },
  { name: '16 bytes in a block', list: { text: 'abcdefghijklmnop' }, expected: 'abcdefghijklmnop' },
  { name: '3 bytes in a block of capacity 31', list: { text: 'Mic', form: 'block', capacity: 31 },
    expected: 'Mic' },
  // On Windows the toGBk line is in the ANSI code page (Wine's is 1252),
  // which has none of these characters: each becomes "?" there.
  { name: 'non-ASCII names', list: { text: '["麦克风 (USB)","Микрофон ✓"]' },
    expected: '["麦克风 (USB)","Микрофон ✓"]', ansi: '["??? (USB)","???????? ?"]' },
  { name: 'a zero byte inside', list: { hex: '41 00 42 43' }, expected: 'A' },
];

test('the device list reaches the callback as the library\'s UTF-8 text', async () => {
  const results = await Promise.all(deviceLists.map((row) =>
    runScenario('audio/device-list', { script: { deviceList: row.list } })));
  results.forEach((r, i) => {
    const { name, expected, ansi = expected } = deviceLists[i];
    ok(r);
    assert.deepEqual(r.steps[1], {
      value: [true, [[expected]]],
      logs: [`list device ${expected}`, `toGBk device ${process.platform === 'win32' ? ansi : expected}`],
    }, name);
  });
});

test('the device name reaches the library as a zero-terminated UTF-8 library string', async () => {
  const names = ['', 'abcdefghijklmno', 'abcdefghijklmnop', '麦', 'Микрофон ✓ (USB)'];
  const r = await runScenario('audio/device-names', { params: { names } });
  ok(r);
  assert.deepEqual(r.logs.filter((l) => l.startsWith('audDevice')), names.map((n) => `audDevice ${n}`));
  const devices = calls(r, 'KQMediaAudCapStart').map((e) => e.device);
  assert.equal(devices.length, names.length);
  names.forEach((name, i) => {
    const d = devices[i];
    const bytes = Buffer.byteLength(name);
    assert.equal(d.error, undefined, name);
    assert.equal(d.length, bytes, name);
    assert.equal(d.hex, hex(name), name);
    assert.equal(d.terminated, true, name);
    if (bytes <= 15) {
      assert.equal(d.form, 'inline', name);
      assert.equal(d.capacity, 15, name);
    } else {
      assert.equal(d.form, 'block', name);
      assert.ok(d.capacity >= bytes, name);
    }
  });
  assert.equal(devices[0].inlineHex.slice(0, 2), '00', 'the empty text has its zero at offset 0');
});

// Each row: library and script, the handle passed (`h` is a live capture),
// what mediaAudCapStart returns, logs and reports, and whether the library is
// called.
const starts = [
  {
    name: 'handle 0',
    zero: true,
    status: 0,
    lines: ['audDevice Mic'],
    reported: [],
    called: false,
  },
  {
    name: 'a capture without a library handle',
    script: { handles: { KQMediaAudCapInit: null } },
    status: -1,
    lines: ['audDevice Mic', 'start m_handle empty error', 'start error'],
    reported: [],
    called: false,
  },
  {
    name: 'a failing KQMediaAudCapStart',
    script: { status: { KQMediaAudCapStart: -7 } },
    status: -7,
    lines: ['audDevice Mic', 'start error'],
    reported: [],
    called: true,
  },
  {
    name: 'a library without KQMediaAudCapStart',
    main: lib.cutBefore('KQMediaAudCapStart'),
    status: 0,
    lines: ['audDevice Mic', 'mediaAudCapStart bits:0 samplerate:0 channels:0'],
    reported: [[0, 0, 0]],
    called: false,
  },
];

for (const row of starts) {
  test(`mediaAudCapStart with ${row.name}`, async () => {
    const r = await runScenario('audio/start',
      { params: { main: row.main, zero: row.zero }, script: row.script });
    ok(r);
    assert.deepEqual(stepsAfter(r)[0], { value: [row.status, row.reported], logs: row.lines });
    assert.equal(calls(r, 'KQMediaAudCapStart').length, row.called ? 1 : 0);
  });
}

// As above, for mediaAudCapRead with an 8-byte buffer.
const reads = [
  {
    name: 'handle 0, a buffer and a callback that are not even read',
    call: 'handle 0, a buffer and a callback that are not even read',
    status: -1,
    lines: ['mediaAudCapRead null, error'],
    reported: [],
    called: false,
  },
  {
    name: 'a capture without a library handle',
    script: { handles: { KQMediaAudCapInit: null } },
    status: -1,
    lines: ['read m_handle empty error', 'read error'],
    reported: [],
    called: false,
  },
  {
    name: 'a failing KQMediaAudCapRead',
    script: { status: { KQMediaAudCapRead: -9 } },
    status: -9,
    lines: ['read error'],
    reported: [],
    called: true,
  },
  {
    name: 'a library without KQMediaAudCapRead',
    main: lib.cutBefore('KQMediaAudCapRead'),
    status: 0,
    lines: [],
    reported: [[0, 0]],
    called: false,
  },
];

for (const row of reads) {
  test(`mediaAudCapRead with ${row.name}`, async () => {
    const r = await runScenario('audio/read', { params: { main: row.main, call: row.call }, script: row.script });
    ok(r);
    assert.deepEqual(stepsAfter(r)[0], { value: [row.status, row.reported], logs: row.lines });
    assert.equal(calls(r, 'KQMediaAudCapRead').length, row.called ? 1 : 0);
  });
}

test('mediaAudCapRead asks for whole 4-byte units and calls the library even for none', async () => {
  const sizes = [4096, 7, 3, 0];
  const r = await runScenario('audio/read-sizes', { params: { sizes } });
  ok(r);
  // The stand-in reports the units it was asked for as the first value.
  assert.deepEqual(r.results.slice(1), [[0, [[1024, 0]]], [0, [[1, 0]]], [0, [[0, 0]]], [0, [[0, 0]]]]);
  assert.deepEqual(calls(r, 'KQMediaAudCapRead').map((e) => e.units), ['1024', '1', '0', '0']);
});

test('mediaAudCapRead lends the buffer itself: the library\'s writes are there before the callback',
  async () => {
    const r = await runScenario('audio/read-in-place', { script: { writeBack: { KQMediaAudCapRead: { fill: 171, offset: 4, hex: '01020304' } } } });
    ok(r);
    // Three units: 12 bytes written, the last two untouched.
    const expected = 'abababab01020304abababab1111';
    assert.deepEqual(r.results[1], [0, expected, expected]);
    assert.equal(calls(r, 'KQMediaAudCapRead')[0].units, '3');
  });

test('read values reach JavaScript as the nearest numbers, beyond 2^53 too', async () => {
  // Each row: what the library writes, and the numbers the callback receives.
  const values = [
    { readValues: { first: -2147483648, second: '9007199254740993' },
      expected: [-2147483648, 9007199254740992] },
    { readValues: { first: 2147483647, second: '-9007199254740995' },
      expected: [2147483647, -9007199254740996] },
    { readValues: { first: 0, second: '9223372036854775807' }, expected: [0, 2 ** 63] },
  ];
  const results = await Promise.all(values.map(({ readValues }) =>
    runScenario('audio/read-values', { script: { readValues } })));
  results.forEach((r, i) => {
    ok(r);
    assert.deepEqual(r.results[1], [0, [values[i].expected]], values[i].readValues.second);
  });
});

// Bun ends the process without running the exit-time destructors of the
// shared libraries still loaded, so what the stand-in finds left at exit
// goes unreported there.
const EXIT_HOOKS = 'the process ends without running the exit-time destructors of the libraries still loaded';

// Each row: library and script, and what happens after mediaAudCapInit; the
// value emitted and the logs of each emitted step, and how often
// KQMediaAudCapDone is called.
const dones = [
  {
    name: 'a string is refused and the capture stays open',
    steps: [[-1, ['mediaAudCapDone enter', 'parameter error']], [0, ['mediaAudCapDone enter']]],
    libDones: 1,
  },
  {
    name: '0 is refused',
    steps: [[-1, ['mediaAudCapDone enter', 'mediaAudCapDone null, error']],
      [0, ['mediaAudCapDone enter']]],
    libDones: 1,
  },
  {
    name: 'a failing KQMediaAudCapDone still ends the capture',
    script: { status: { KQMediaAudCapDone: -4 } },
    steps: [[0, ['mediaAudCapDone enter']], [[0, []], ['audDevice Mic']],
      [[-1, []], ['mediaAudCapRead null, error']],
      [-1, ['mediaAudCapDone enter', 'mediaAudCapDone null, error']]],
    libDones: 1,
  },
  {
    name: 'a library without KQMediaAudCapDone still ends the capture',
    main: lib.cutBefore('KQMediaAudCapDone'),
    steps: [[0, ['mediaAudCapDone enter']],
      [-1, ['mediaAudCapDone enter', 'mediaAudCapDone null, error']]],
    libDones: 0,
    // Seen only by the stand-in's unload hook at process exit.
    leaked: 1,
    skip: skipOnHost({ bun: EXIT_HOOKS }),
  },
];

for (const row of dones) {
  test(`mediaAudCapDone: ${row.name}`, { skip: row.skip }, async () => {
    const r = await runScenario('audio/done', { params: { main: row.main, body: row.name }, script: row.script });
    ok(r);
    const s = stepsAfter(r).slice(0, row.steps.length);
    assert.deepEqual(s.map((x) => [x.value, x.logs]), row.steps);
    assert.equal(calls(r, 'KQMediaAudCapDone').length, row.libDones);
    assert.equal(calls(r, 'object.leaked').length, row.leaked || 0, 'what is left at the end');
  });
}

test('numbers that name no live capture take the null paths and reach no instance', async () => {
  const r = await runScenario('audio/stale-numbers');
  ok(r);
  const s = r.steps;
  const names = s.find((x) => Array.isArray(x.value) && x.value.includes('stale')).value;
  const first = s.findIndex((x) => x.value === names) + 1;
  names.forEach((name, i) => {
    assert.deepEqual(s[first + i], {
      value: [0, -1, -1, []],
      logs: ['audDevice probe', 'mediaAudCapRead null, error', 'mediaAudCapDone enter',
        'mediaAudCapDone null, error'],
    }, name);
  });
  assert.deepEqual(s[first + names.length].value, [0, 0, 0, 0], 'every instance was still open');
  assert.equal(calls(r, 'KQMediaAudCapStart').length, 0);
  assert.equal(calls(r, 'KQMediaAudCapRead').length, 0);
  const [staleInit, liveInit] = calls(r, 'KQMediaAudCapInit');
  assert.deepEqual(calls(r, 'KQMediaAudCapDone').map((e) => e.handle),
    [staleInit.handle, liveInit.handle]);
  for (const fn of ['KQMediaRawDown', 'KQMediaRecorderDown', 'KQMediaCombineDone']) {
    assert.deepEqual(calls(r, fn).map((e) => e.found), [true], fn);
  }
});

test('arguments of the wrong kind leave their exception pending and the capture usable',
  async () => {
    const r = await runScenario('audio/wrong-kinds');
    ok(r);
    assert.deepEqual(r.results.slice(1), [[['threw', true], []], [['threw', true], []],
      [0, [[2, 0]]], 0]);
    // Neither conversion could read its value, so the library saw empty ones.
    const [start] = calls(r, 'KQMediaAudCapStart');
    assert.equal(start.device.length, 0);
    const [badRead, goodRead] = calls(r, 'KQMediaAudCapRead');
    assert.equal(badRead.units, '0');
    assert.equal(goodRead.units, '2');
  });

// Each row: the call whose result callback misbehaves (in the scenario), and
// whether that callback throws; the capture is then read and closed as usual.
const badCallbacks = [
  { name: 'mediaAudCapInit, callback not a function', init: true, throws: false },
  { name: 'mediaAudCapInit, callback throws', init: true, throws: true },
  { name: 'mediaAudCapStart, callback not a function', init: false, throws: false },
  { name: 'mediaAudCapStart, callback throws', init: false, throws: true },
  { name: 'mediaAudCapRead, callback not a function', init: false, throws: false },
  { name: 'mediaAudCapRead, callback throws', init: false, throws: true },
];

for (const row of badCallbacks) {
  test(`a bad result callback reaches the caller as an exception: ${row.name}`, async () => {
    const isInit = row.init;
    const r = await runScenario('audio/bad-callback', { params: { call: row.name, isInit } });
    ok(r);
    assert.equal(r.results[1], row.throws ? 'marker' : true);
    if (!isInit) assert.deepEqual(r.results[2], [0, [[1, 0]], 0]);
    const [init] = calls(r, 'KQMediaAudCapInit');
    assert.deepEqual(calls(r, 'KQMediaAudCapDone').map((e) => [e.handle, e.found]),
      [[init.handle, true]]);
    assert.equal(calls(r, 'object.leaked').length, 0);
  });
}

// The handle of a capture whose device-list callback fails never reaches
// JavaScript, so the call closes the capture itself before it throws.
for (const kind of ['throws', 'not a function']) {
  test(`a thousand Inits whose device-list callback ${kind === 'throws' ? 'throws' : 'is not a function'} `
    + 'leave no capture open: each is closed before the next', async () => {
    const r = await runScenario('audio/throwing-inits', { params: { count: 1000, kind } });
    ok(r);
    assert.deepEqual(r.results, [{ threw: 1000, own: kind === 'throws' ? 1000 : 0 }]);
    const fns = r.journal.filter((e) => /^(KQMediaAudCap|KQContextDone$|object\.)/.test(e.fn));
    const expected = [];
    for (const init of calls(r, 'KQMediaAudCapInit')) {
      expected.push(['KQMediaAudCapInit', init.handle], ['KQMediaAudCapDone', init.handle, true]);
    }
    assert.equal(expected.length, 2000);
    assert.deepEqual(fns.map((e) => (e.fn === 'KQMediaAudCapDone' ? [e.fn, e.handle, e.found] : [e.fn, e.handle]))
      .slice(0, -1), expected);
    assert.equal(fns.at(-1).fn, 'KQContextDone');
  });
}

test('contextDone closes an open capture before KQContextDone and its handle dies', async () => {
  const r = await runScenario('audio/done-closes-capture');
  ok(r);
  assert.deepEqual(stepsAfter(r, 'second round')[0], {
    value: [0, -1, -1, []],
    logs: ['audDevice Mic', 'mediaAudCapRead null, error', 'mediaAudCapDone enter',
      'mediaAudCapDone null, error'],
  });
  const fns = r.journal.map((e) => e.fn).filter((f) => /^(KQContext|KQMediaAudCap|object\.)/.test(f));
  assert.deepEqual(fns, ['KQContextInit', 'KQMediaAudCapInit', 'KQMediaAudCapDone', 'KQContextDone',
    'KQContextInit', 'KQContextDone']);
  assert.equal(calls(r, 'KQMediaAudCapDone')[0].handle, calls(r, 'KQMediaAudCapInit')[0].handle);
});

// Each row: a result callback that closes its own capture or the whole
// context while the call is still running.
const reentrant = [
  { name: 'mediaAudCapInit callback calls contextDone', init: true },
  { name: 'mediaAudCapStart callback calls mediaAudCapDone' },
  { name: 'mediaAudCapStart callback calls contextDone' },
  { name: 'mediaAudCapRead callback calls mediaAudCapDone' },
  { name: 'mediaAudCapRead callback calls contextDone' },
];

for (const row of reentrant) {
  test(`a ${row.name} on its own capture`, async () => {
    const r = await runScenario('audio/reentrant', { params: { row: row.name } });
    ok(r);
    const expectedInner = row.init ? [] : [0];
    assert.deepEqual(r.results.slice(1), [true, ...expectedInner, 0, [-1, -1, []]]);
    const [init] = calls(r, 'KQMediaAudCapInit');
    assert.deepEqual(calls(r, 'KQMediaAudCapDone').map((e) => e.handle), [init.handle]);
  });
}

test('a worker that ends with a capture open hands it back to the library', async () => {
  const r = await runScenario('audio/worker');
  ok(r);
  assert.deepEqual(r.results, [true, ['KQMediaAudCapInit', 'KQMediaAudCapDone']]);
  assert.equal(calls(r, 'KQMediaAudCapDone')[0].handle, calls(r, 'KQMediaAudCapInit')[0].handle);
  assert.equal(calls(r, 'object.leaked').length, 0);
});
