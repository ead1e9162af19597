'use strict';
// kqmedia/session against the stand-in library: the context's one-per-process
// rule, errors, release by close, dispose and garbage collection, views lent
// or copied, event order through the iterator, the streams, the layer checks
// and use from a worker. Each scenario runs in a child process.
const test = require('node:test');
const assert = require('node:assert/strict');
const { calls, host } = require('./helpers');

const { SESSION, scenario, result } = require('./session-helpers');

test('open binds with the five arguments and close unbinds; a second open is refused until then', async () => {
  const r = await scenario(`
    const options = { depPath: lib.dep, libPath: lib.main, logSwitch: 0, contextParam: 7, contextText: { a: 1 } };
    const ctx = open(options);
    const second = failure(() => open(options));
    emit({ second, loadsOpen: loads() });
    ctx.close();
    ctx.close();
    emit({ closed: ctx.closed, loadsClosed: loads() });
    // A context bound by the twenty functions counts too.
    kq.contextInit('', lib.main, 0, 0, '');
    emit({ outside: failure(() => open({ libPath: lib.main })) });
    kq.contextDone();
    const again = open({ libPath: lib.main });
    again[Symbol.dispose]();
    emit({ againClosed: again.closed });
  `);
  const second = result(r, 'second');
  assert.equal(second.code, 'ERR_KQMEDIA_CONTEXT_OPEN');
  assert.match(second.message, /already open in this process \(opened by this thread/);
  assert.match(result(r, 'outside').message, /bound by a contextInit call outside kqmedia\/session/);
  assert.deepEqual(result(r, 'loadsOpen'), ['dep.load', 'lib.load']);
  assert.deepEqual(result(r, 'loadsClosed'), ['dep.load', 'lib.load', 'lib.unload', 'dep.unload']);
  assert.equal(result(r, 'closed'), true);
  assert.equal(result(r, 'againClosed'), true);
  const inits = calls(r, 'KQContextInit');
  assert.deepEqual(inits.map((c) => [c.param, c.text]), [[7, '{"a":1}'], [0, ''], [0, '']]);
  assert.equal(calls(r, 'KQContextDone').length, 3, 'each close, and the outside contextDone, once');
});

test('a context unbound behind its back is taken over, and the old one then unbinds nothing', async () => {
  const r = await scenario(`
    const old = open({ libPath: lib.main });
    kq.contextDone();
    const taken = open({ libPath: lib.main, contextParam: 2 });
    const raw = taken.rawPush('x');
    old.close();
    emit({ alive: raw.pushJpeg(new ArrayBuffer(4)), doneBefore: journal().filter((e) => e.fn === 'KQContextDone').length });
    taken.close();
  `);
  assert.equal(result(r, 'alive'), 0, 'the new context and its instance still work');
  assert.equal(result(r, 'doneBefore'), 1, 'only the outside contextDone so far');
  assert.equal(calls(r, 'KQContextDone').length, 2);
});

test('failures throw KqMediaError with the status, the operation and the log hint', async () => {
  const r = await scenario(`
    emit({ bad: failure(() => open({ libPath: lib.missing })) });
    // The failed attempt leaves nothing that would refuse the next open.
    const ctx = open({ libPath: lib.main });
    const raw = ctx.rawPush('r');
    const rec = ctx.recorder('w');
    const comp = ctx.composition('c');
    const cap = ctx.audioCapture();
    const image = { trackStyle: 1, imgName: 'n', imgValue: 'v' };
    emit({ rows: [
      failure(() => raw.pushRgba(new ArrayBuffer(8), { width: 1, height: 2, stride: 4 })),
      failure(() => raw.pushJpeg(new ArrayBuffer(8))),
      failure(() => raw.pushPcm(new ArrayBuffer(8), { sampleRate: 1, channels: 2, bits: 3 })),
      failure(() => rec.write(new ArrayBuffer(8))),
      failure(() => comp.background(image)),
      failure(() => comp.compose([image])),
      failure(() => cap.start('Mic A')),
      failure(() => ctx.rawPush('refused')),
    ], ok: raw.pushRgba(new ArrayBuffer(8), { width: 1, height: 2, stride: 4 }), written: rec.write(new ArrayBuffer(8), { length: 3 }) });
    ctx.close();
    emit({ closedUse: failure(() => raw.pushJpeg(new ArrayBuffer(1))), closedMake: failure(() => ctx.recorder('x')) });
  `, { script: { status: {
    KQMediaRawSetRGBA: [-7, 5], KQMediaRawSetJpg: -5, KQMediaRawSetPCM: -4, KQMediaRecorderSetData: [-3, 2],
    KQMediaCombineAddBackImg: -2, KQMediaCombineProc: -9, KQMediaAudCapStart: -6, KQMediaRawInit: [0, -1],
  } } });
  const bad = result(r, 'bad');
  assert.deepEqual([bad.name, bad.status, bad.operation], ['KqMediaError', -1, 'contextInit']);
  assert.match(bad.message, /logSwitch: 1.*KQMEDIA_LOG_FILE/);
  const expected = [
    ['mediaRawSetRGBA', -7], ['mediaRawSetJpg', -5], ['mediaRawSetPCM', -4], ['mediaRecoderWrite', -3],
    ['mediaConfluenceAddBackImg', -2], ['mediaConfluenceProc', -9], ['mediaAudCapStart', -6], ['mediaRawInit', 0],
  ];
  assert.deepEqual(result(r, 'rows').map((e) => [e.name, e.operation, e.status]),
    expected.map(([op, status]) => ['KqMediaError', op, status]));
  assert.match(result(r, 'rows')[7].message, /^mediaRawInit gave no instance: the library's KQMediaRawInit refused the configuration refused\. The library answered it \(log line "mediaRawInit init err…"\)/);
  assert.deepEqual(result(r, 'rows').map((e) => e.refusedBy), Array(8).fill('library'));
  assert.equal(result(r, 'ok'), 5, 'a status of 0 or more is the result');
  assert.equal(result(r, 'written'), 2);
  assert.equal(result(r, 'closedUse').code, 'ERR_KQMEDIA_CLOSED');
  assert.equal(result(r, 'closedMake').code, 'ERR_KQMEDIA_CLOSED');
});

test('close and dispose release once; the context releases what is left, each closing after its last event', async () => {
  const r = await scenario(`
    const ctx = open({ libPath: lib.main });
    const raw = ctx.rawPush('a');
    raw.close();
    raw[Symbol.dispose]();
    const rec = ctx.recorder('b');
    rec[Symbol.dispose]();
    const left = [ctx.rawPush('c'), ctx.composition('d'), ctx.audioCapture()];
    const order = [];
    for (const x of left) {
      x.on('event', (a, b, t) => order.push(t));
      x.on('close', () => order.push('close ' + x.constructor.name));
    }
    ctx.close();
    emit({ handles: left.map((x) => x.handle), closedNow: left.every((x) => x.closed) });
    await settle();
    emit({ order, downs: journal().filter((e) => /^KQMedia(RawDown|RecorderDown|CombineDone|AudCapDone)$/.test(e.fn)).map((e) => e.fn) });
  `, { script: { events: [{ on: 'KQMediaRawDown', when: 'during', count: 2, text: 'raw going' }] } });
  assert.deepEqual(result(r, 'handles'), [0, 0, 0]);
  assert.equal(result(r, 'closedNow'), true);
  assert.deepEqual(result(r, 'downs'),
    ['KQMediaRawDown', 'KQMediaRecorderDown', 'KQMediaRawDown', 'KQMediaCombineDone', 'KQMediaAudCapDone']);
  const order = result(r, 'order');
  assert.deepEqual(order.filter((x) => x.startsWith('raw') || x === 'close RawPush'),
    ['raw going', 'raw going', 'close RawPush'], 'the release events come before close');
  assert.deepEqual(order.filter((x) => x.startsWith('close')).sort(),
    ['close AudioCapture', 'close Composition', 'close RawPush']);
});

// Told by the syntax itself, not by a version: Bun and Deno report a
// Node.js version of their own choosing (scenarios run on this same host).
const usingSyntax = (() => {
  try {
    new Function('{ using x = null; }');
    return true;
  } catch {
    return '`using` declarations are not in this host\'s JavaScript (Node.js has them from 24 on)';
  }
})();
test('`using` releases an instance at the end of its block, and the context at the end of its own', { skip: usingSyntax === true ? false : usingSyntax }, async () => {
  const r = await scenario(`
    const seen = [];
    {
      using ctx = open({ libPath: lib.main });
      {
        using raw = ctx.rawPush('r');
        using capture = ctx.audioCapture();
        raw.pushJpeg(new ArrayBuffer(4));
        seen.push(capture.closed);
      }
      seen.push(journal().filter((e) => /RawDown|AudCapDone/.test(e.fn)).map((e) => e.fn));
    }
    seen.push(journal().filter((e) => e.fn === 'KQContextDone').length);
    emit({ seen });
  `);
  // Disposal runs in reverse order of declaration.
  assert.deepEqual(result(r, 'seen'), [false, ['KQMediaAudCapDone', 'KQMediaRawDown'], 1]);
});

test('an unreachable open instance of each kind is released on garbage collection, with a warning naming it', async () => {
  const r = await scenario(`
    const warnings = [];
    process.on('warning', (w) => warnings.push([w.code, w.message]));
    let ctx = open({ libPath: lib.main });
    // Events keep coming for the raw push instance: the event path must not
    // keep it alive.
    (() => {
      const raw = ctx.rawPush('r');
      raw.on('event', () => {});
      ctx.recorder('w');
      ctx.composition('c');
      ctx.audioCapture();
    })();
    await sleep(20);
    for (let i = 0; i < 10 && warnings.length < 4; i++) { globalThis.gc(); await sleep(10); }
    emit({ warnings, downs: journal().filter((e) => /Down$|CombineDone|AudCapDone/.test(e.fn)).map((e) => e.fn).sort() });
    // The context too, once nothing refers to it: it unbinds, so another can be opened.
    ctx = null;
    for (let i = 0; i < 10 && warnings.length < 5; i++) { globalThis.gc(); await sleep(10); }
    emit({ contextWarning: warnings[4], contextDone: journal().filter((e) => e.fn === 'KQContextDone').length });
    open({ libPath: lib.main }).close();
  `, { args: ['--expose-gc'], script: { events: [{ on: 'KQMediaRawInit', when: 'after', count: -1, intervalUs: 500 }] } });
  const warnings = result(r, 'warnings');
  assert.deepEqual(warnings.map(([code]) => code), Array(4).fill('KQMEDIA_GC_RELEASE'));
  assert.match(result(r, 'contextWarning')[1], /^Closing kqmedia context on garbage collection/);
  assert.equal(result(r, 'contextDone'), 1);
  const kinds = warnings.map(([, m]) => /^Closing kqmedia (.+) instance \(handle \d+\) on garbage collection/.exec(m)[1]);
  assert.deepEqual(kinds.sort(), ['audio capture', 'composition', 'raw push', 'recorder']);
  assert.deepEqual(result(r, 'downs'), ['KQMediaAudCapDone', 'KQMediaCombineDone', 'KQMediaRawDown', 'KQMediaRecorderDown']);
});

test('a loop awaiting an instance\'s events keeps it alive; once the loop stops it can be collected', async () => {
  const r = await scenario(`
    const warnings = [];
    process.on('warning', (w) => warnings.push(w.message));
    const ctx = open({ libPath: lib.main });
    let seen = 0, before, running = true;
    // Nothing but the loop refers to the instance; collections run while it
    // waits between events.
    const loop = (async () => {
      for await (const e of ctx.rawPush('r')) if (++seen === 5) break;
      before = warnings.length;
      running = false;
    })();
    while (running) { globalThis.gc(); await sleep(7); }
    await loop;
    for (let i = 0; i < 10 && warnings.length === before; i++) { globalThis.gc(); await sleep(10); }
    emit({ seen, before, after: warnings.length });
    ctx.close();
  `, { args: ['--expose-gc'], script: { events: [{ on: 'KQMediaRawInit', when: 'after', count: -1, intervalUs: 20000 }] } });
  assert.equal(result(r, 'seen'), 5, 'the loop went on receiving after the collections');
  assert.equal(result(r, 'before'), 0, 'not collected while awaited');
  assert.equal(result(r, 'after'), 1, 'collected once the loop stopped');
});

test('events arrive in order through the iterator and the emitter, release events included, then the iterator ends', async () => {
  const r = await scenario(`
    const ctx = open({ libPath: lib.main });
    const raw = ctx.rawPush('r');
    // Calls of next() made before any event has arrived are answered in turn.
    const early = raw.events();
    const firstThree = Promise.all([early.next(), early.next(), early.next()]);
    const emitted = [];
    let late;
    raw.on('event', (a, b, t) => {
      // An iterator made later starts with the events after it.
      if (emitted.push(t) === 2) late = raw.events();
    });
    const iterated = [];
    for await (const e of raw) {
      iterated.push(e);
      if (iterated.length === 3 + 300) raw.close();
    }
    const lateSeen = [];
    for await (const e of late) lateSeen.push(e.text);
    emit({ iterated, emitted, lateSeen, ended: [await raw.events().next(), await raw[Symbol.asyncIterator]().next()],
      firstThree: (await firstThree).map((x) => x.value.second) });
    await early.return();
    ctx.close();
  `, { script: { events: [
    { on: 'KQMediaRawInit', when: 'during', threads: 0, count: 3, text: 'init' },
    { on: 'KQMediaRawInit', when: 'after', count: 300, first: 1 },
    // More than one delivery batch of the addon's bridge: all must come.
    { on: 'KQMediaRawDown', when: 'during', count: 2500, first: 2 },
  ] } });
  const iterated = result(r, 'iterated');
  assert.equal(iterated.length, 3 + 300 + 2500);
  assert.deepEqual(iterated.slice(0, 3).map((e) => [e.first, e.text]), Array(3).fill([0, 'init']));
  assert.deepEqual(iterated.slice(3, 303).map((e) => [e.first, e.second]), Array.from({ length: 300 }, (_, i) => [1, i]));
  assert.deepEqual(iterated.slice(303).map((e) => [e.first, e.second]), Array.from({ length: 2500 }, (_, i) => [2, i]));
  assert.deepEqual(result(r, 'emitted'), iterated.map((e) => e.text));
  assert.deepEqual(result(r, 'lateSeen'), iterated.slice(2).map((e) => e.text));
  assert.deepEqual(result(r, 'ended'), [{ done: true }, { done: true }]);
  assert.deepEqual(result(r, 'firstThree'), [0, 1, 2]);
});

test('views covering their whole ArrayBuffer are lent in place; other views are copied to their exact size', async () => {
  const r = await scenario(`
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
  `, { script: { readHead: true, writeBack: { KQMediaRawSetJpg: { offset: 0, hex: 'eeee' } } } });
  const out = result(r, 'out');
  assert.equal(out.bigBuffer.length, 16384);
  const inPlace = ['arrayBuffer', 'uint8', 'float64', 'dataView', 'bigBuffer'];
  const copied = ['subarray', 'offsetDataView', 'shared'];
  // Node.js and Deno take small Buffers from a pool; Bun gives each its own
  // ArrayBuffer, which is then lent in place.
  assert.equal(out.pooledBuffer.whole, host === 'bun');
  (out.pooledBuffer.whole ? inPlace : copied).push('pooledBuffer');
  for (const name of inPlace) {
    const c = out[name];
    assert.equal(c.after, `eeee${c.before.slice(4)}`, `${name}: lent in place, the library's write shows`);
  }
  for (const name of copied) {
    const c = out[name];
    assert.equal(c.after, c.before, `${name}: copied, the caller's bytes are untouched`);
    assert.equal(c.head, c.before, `${name}: the library saw exactly the view's bytes`);
    assert.equal(c.length, 16, `${name}: lent its exact length`);
  }
  assert.equal(result(r, 'neighbours'), Buffer.from(Array.from({ length: 64 }, (_, i) => i)).toString('hex'));
  assert.deepEqual(result(r, 'repeated'), ['3031', '5a5a']);
});

test('read() into a copied view fills the view and leaves its neighbours alone', async () => {
  const r = await scenario(`
    const ctx = open({ libPath: lib.main });
    const cap = ctx.audioCapture();
    emit({ format: cap.start('Mic B'), devices: cap.devices });
    const whole = new Uint8Array(64);
    const outer = new Uint8Array(24);
    const view = outer.subarray(4, 20);
    emit({ whole: cap.read(whole), view: cap.read(view), wholeHex: Buffer.from(whole.subarray(0, 4)).toString('hex'),
      outerHex: Buffer.from(outer).toString('hex') });
    ctx.close();
  `, { script: { capFormat: { bits: 24, samplerate: 44100, channels: 1 }, readValues: { second: '123456789' },
    writeBack: { KQMediaAudCapRead: { fill: 171 } } } });
  assert.deepEqual(result(r, 'format'), { bits: 24, samplerate: 44100, channels: 1 });
  assert.deepEqual(result(r, 'devices'), ['Mic A', 'Mic B']);
  assert.deepEqual(result(r, 'whole'), { first: 16, second: 123456789 });
  assert.deepEqual(result(r, 'view'), { first: 4, second: 123456789 });
  assert.equal(result(r, 'wholeHex'), 'abababab');
  assert.equal(result(r, 'outerHex'), `00000000${'ab'.repeat(16)}00000000`);
});

test('the capture stream delivers filled chunks at its interval and stops on abort; close ends it', async () => {
  const r = await scenario(`
    const ctx = open({ libPath: lib.main });
    const cap = ctx.audioCapture();
    cap.start('Mic A');
    const controller = new AbortController();
    const chunks = [];
    let error;
    try {
      for await (const chunk of cap.stream({ chunkBytes: 64, intervalMs: 5, signal: controller.signal })) {
        chunks.push(chunk.length);
        if (chunks.length === 3) controller.abort();
      }
    } catch (e) { error = { name: e.name, code: e.code }; }
    const readsAtAbort = journal().filter((e) => e.fn === 'KQMediaAudCapRead').length;
    await sleep(50);
    const readsLater = journal().filter((e) => e.fn === 'KQMediaAudCapRead').length;
    // A second stream that the capture's close ends normally.
    const second = cap.stream({ chunkBytes: 8, intervalMs: 5 });
    const got = [];
    second.on('data', (c) => { got.push(c.length); if (got.length === 2) cap.close(); });
    await new Promise((resolve, reject) => { second.on('end', resolve); second.on('error', reject); });
    emit({ chunks, error, readsAtAbort, readsLater, got, ended: cap.closed });
    ctx.close();
  `);
  assert.deepEqual(result(r, 'chunks'), [64, 64, 64]);
  assert.deepEqual(result(r, 'error'), { name: 'AbortError', code: 'ABORT_ERR' });
  assert.equal(result(r, 'readsLater'), result(r, 'readsAtAbort'), 'no read after the abort');
  assert.deepEqual(result(r, 'got'), [8, 8]);
  assert.equal(result(r, 'ended'), true);

  // A failing read destroys the stream with its status.
  const f = await scenario(`
    const ctx = open({ libPath: lib.main });
    const cap = ctx.audioCapture();
    cap.start('Mic A');
    const chunks = [];
    let failed;
    try { for await (const c of cap.stream({ chunkBytes: 8, intervalMs: 1 })) chunks.push(c.length); } catch (e) { failed = [e.name, e.status]; }
    emit({ chunks, failed });
    ctx.close();
  `, { script: { status: { KQMediaAudCapRead: [0, 0, -9] } } });
  assert.deepEqual(result(f, 'chunks'), [8, 8]);
  assert.deepEqual(result(f, 'failed'), ['KqMediaError', -9]);
});

test('the recorder stream writes every chunk in order, applies backpressure, closes at its end and fails on a negative status', async () => {
  const r = await scenario(`
    const { Readable } = require('node:stream');
    const { pipeline } = require('node:stream/promises');
    const ctx = open({ libPath: lib.main });
    const rec = ctx.recorder('r');
    const sink = rec.createWriteStream({ highWaterMark: 16 });
    const small = sink.write(Buffer.alloc(4, 1));
    const large = sink.write(Buffer.from('0123456789abcdefXYZ'));
    const drained = await new Promise((resolve) => sink.once('drain', () => resolve(true)));
    await pipeline(Readable.from(Array.from({ length: 40 }, (_, i) => Buffer.from([i, i, i]))), sink);
    emit({ small, large, drained, recClosed: rec.closed });

    const failing = ctx.recorder('f');
    let error;
    try {
      await pipeline(Readable.from([Buffer.from('a'), Buffer.from('b'), Buffer.from('c'), Buffer.from('d')]),
        failing.createWriteStream());
    } catch (e) { error = [e.name, e.status, e.operation]; }
    emit({ error, failingClosed: failing.closed });
    ctx.close();
  `, { script: { status: { KQMediaRecorderSetData: [...Array(42).fill(0), 0, -4, 0] } } });
  assert.equal(result(r, 'small'), true);
  assert.equal(result(r, 'large'), false, 'a write beyond the high-water mark asks the writer to wait');
  assert.equal(result(r, 'drained'), true);
  assert.equal(result(r, 'recClosed'), true, 'the end closed the recorder');
  const writes = calls(r, 'KQMediaRecorderSetData');
  // The journal shows the first 16 bytes of each write.
  assert.deepEqual(writes.slice(0, 42).map((w) => [w.length, w.head]).slice(0, 2),
    [[4, '01010101'], [19, Buffer.from('0123456789abcdef').toString('hex')]]);
  assert.deepEqual(writes.slice(2, 42).map((w) => w.head),
    [
      ...Array.from({ length: 40 }, (_, i) => Buffer.from([i, i, i]).toString('hex'))]);
  assert.deepEqual(writes.slice(42).map((w) => w.head), ['61', '62'], 'nothing written after the failure');
  assert.deepEqual(result(r, 'error'), ['KqMediaError', -4, 'mediaRecoderWrite']);
  assert.equal(result(r, 'failingClosed'), true);
  assert.equal(calls(r, 'KQMediaRecorderDown').length, 2);
});

test('layers are checked with errors that name the layer and the field; good ones reach the library whole', async () => {
  const bad = [
    ['null', 'TypeError', 'compose: layers\\[0\\] must be a layer \\(an object\\), got null'],
    ["{ trackStyle: 0, srcWidth: 2, srcHeight: 2, nYStride: 2, nUStride: 1, nVStride: 1, pY: new Uint8Array(4), pU: new Uint8Array(1) }",
      'TypeError', 'compose: layers\\[0\\].pV must be a plane .* got undefined'],
    ["{ trackStyle: 0, srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2, pY: new Uint8Array(7), pU: new Uint8Array(2), pV: new Uint8Array(2) }",
      'RangeError', 'compose: layers\\[0\\].pY has 7 bytes, but nYStride × srcHeight needs 8'],
    ["{ trackStyle: 0, srcWidth: 4, srcHeight: 2, nYStride: 3, pY: new Uint8Array(8) }", 'RangeError',
      'compose: layers\\[0\\].nYStride must be an integer from 4 to 2147483647, got the number 3'],
    ["{ trackStyle: 1, imgName: 'file' }", 'TypeError', 'compose: layers\\[0\\].imgValue must be a string, got undefined'],
    ["{ trackStyle: 2, x: 1.5 }", 'RangeError', 'compose: layers\\[0\\].x must be an integer from -2147483648 to 2147483647, got the number 1.5'],
    ["{ trackStyle: 2, dstWidth: -1 }", 'RangeError', 'compose: layers\\[0\\].dstWidth must be an integer from 0 to'],
    ["{ trackStyle: 2, scaleMode: 3 }", 'TypeError', 'compose: layers\\[0\\].scaleMode must be a string, got the number 3'],
    ["{ trackStyle: '1' }", 'TypeError', 'compose: layers\\[0\\].trackStyle must be an integer \\(a number\\), got the string "1"'],
  ];
  const r = await scenario(`
    const ctx = open({ libPath: lib.main });
    const comp = ctx.composition('c');
    const ok = { trackStyle: 2 };
    emit({ errors: [${bad.map(([layer]) => `failure(() => comp.compose([${layer}]))`).join(', ')}],
      second: failure(() => comp.compose([ok, null])), back: failure(() => comp.background(undefined)),
      notArray: failure(() => comp.compose(ok)) });
    emit({ calls: journal().filter((e) => e.fn === 'KQMediaCombineProc').length });
    // Pooled Buffers as planes are copied: the library sees their own bytes.
    const pY = Buffer.from('YYYYYYYY'), pU = Buffer.from('UUUU'), pV = new Uint8Array([9, 9, 9, 9]).buffer;
    emit({ status: comp.compose([{ srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2, pY, pU, pV },
      { trackStyle: 1, imgName: 'color', imgValue: '#fff', x: -3, dstHeight: 9 }]) });
    emit({ decoded: [decodeDataUrl(comp.picture()).toString('hex'), decodeDataUrl('data:,a%20b%ff').toString('hex'),
      failure(() => decodeDataUrl('http://x')).name] });
    ctx.close();
  `);
  const errors = result(r, 'errors');
  bad.forEach(([layer, name, message], i) => {
    assert.equal(errors[i].name, name, layer);
    assert.match(errors[i].message, new RegExp(`^${message}`), layer);
  });
  assert.match(result(r, 'second').message, /^compose: layers\[1\] must be a layer \(an object\), got null/);
  assert.match(result(r, 'back').message, /^background: layer must be a layer \(an object\), got undefined/);
  assert.match(result(r, 'notArray').message, /^compose: layers must be an array of layers, got an object/);
  assert.equal(result(r, 'calls'), 0, 'no refused list reached the library');
  assert.equal(result(r, 'status'), 0);
  const [proc] = calls(r, 'KQMediaCombineProc');
  const [yuv, image] = proc.records;
  assert.deepEqual([yuv.trackStyle, yuv.scaleMode.text, yuv.yuvSpace.text, yuv.nYStride, yuv.srcWidth],
    [0, 'fit', 'BT709', 4, 4], 'defaults for what a layer leaves out');
  assert.deepEqual(yuv.planes, { pY: Buffer.from('YYYYYYYY').toString('hex'), pU: '5555', pV: '0909' });
  assert.deepEqual([image.x, image.dstHeight, image.imgName.text, image.imgValue.text], [-3, 9, 'color', '#fff']);
  assert.deepEqual(result(r, 'decoded'), ['ffd8ffe000104a464946000101', '612062ff', 'TypeError']);
});

test('a worker uses the layer; while it holds the context no other thread can open one', async () => {
  const r = await scenario(`
    const { Worker } = require('node:worker_threads');
    const source = "const { parentPort, workerData } = require('node:worker_threads');" +
      'const kq = require(workerData.addonPath);' + ${JSON.stringify(SESSION)} + \`
      (async () => {
        const ctx = open({ libPath: workerData.lib });
        const raw = ctx.rawPush('in a worker');
        setTimeout(() => raw.close(), 20);
        const texts = [];
        for await (const e of raw) texts.push(e.text);
        parentPort.postMessage({ texts });
        await new Promise((resolve) => parentPort.once('message', resolve));
        ctx.close();
        parentPort.postMessage({ closed: true });
      })();
    \`;
    const worker = new Worker(source, { eval: true, workerData: { addonPath, lib: lib.main } });
    const threadId = worker.threadId;
    const exited = new Promise((resolve) => worker.once('exit', resolve));
    const first = await new Promise((resolve) => worker.once('message', resolve));
    const refused = failure(() => open({ libPath: lib.main }));
    worker.postMessage('go on');
    await new Promise((resolve) => worker.once('message', resolve));
    await exited;
    const mine = open({ libPath: lib.main });
    emit({ texts: first.texts, refused, threadId, mainOpen: !mine.closed });
    mine.close();
  `, { script: { events: [{ on: 'KQMediaRawInit', when: 'during', threads: 0, count: 2, text: 'w' },
    { on: 'KQMediaRawDown', when: 'during', text: 'bye' }] } });
  assert.deepEqual(result(r, 'texts'), ['w', 'w', 'bye']);
  const refused = result(r, 'refused');
  assert.equal(refused.code, 'ERR_KQMEDIA_CONTEXT_OPEN');
  assert.match(refused.message, new RegExp(`by thread ${result(r, 'threadId')}\\)`));
  assert.equal(result(r, 'mainOpen'), true);
});

test('workers that open at the same moment: exactly one gets the context', async () => {
  const r = await scenario(`
    const { Worker } = require('node:worker_threads');
    const gate = new Int32Array(new SharedArrayBuffer(4));
    const source = "const { parentPort, workerData } = require('node:worker_threads');" +
      'const kq = require(workerData.addonPath);' + ${JSON.stringify(SESSION)} + \`
      Atomics.wait(workerData.gate, 0, 0);
      let ctx = null, code = null;
      try { ctx = open({ libPath: workerData.lib }); } catch (e) { code = e.code; }
      parentPort.postMessage({ opened: ctx !== null, code });
      parentPort.once('message', () => { if (ctx) ctx.close(); parentPort.close(); });
    \`;
    const workers = Array.from({ length: 8 }, () => new Worker(source, { eval: true, workerData: { addonPath, lib: lib.main, gate } }));
    const answers = workers.map((w) => new Promise((resolve) => w.once('message', resolve)));
    const exits = workers.map((w) => new Promise((resolve) => w.once('exit', resolve)));
    await sleep(100);
    Atomics.store(gate, 0, 1);
    Atomics.notify(gate, 0);
    const got = await Promise.all(answers);
    for (const w of workers) w.postMessage('done');
    await Promise.all(exits);
    emit({ got, inits: journal().filter((e) => e.fn === 'KQContextInit').length,
      afterwards: !open({ libPath: lib.main }).closed });
  `);
  const got = result(r, 'got');
  assert.equal(got.filter((g) => g.opened).length, 1, JSON.stringify(got));
  assert.deepEqual(got.filter((g) => !g.opened).map((g) => g.code), Array(7).fill('ERR_KQMEDIA_CONTEXT_OPEN'));
  assert.equal(result(r, 'inits'), 1, 'the library was initialised once');
  assert.equal(result(r, 'afterwards'), true);
});
