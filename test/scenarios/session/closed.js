'use strict';
// Closed means closed: every method and stream factory of a closed instance
// or context throws ERR_KQMEDIA_CLOSED; the few that only tell its state do
// not.
const { session, lib, emit, run } = require('./prelude');

run(async () => {
  const ctx = session.open({ libPath: lib.main });
  const raw = ctx.rawPush('r');
  const rec = ctx.recorder('w');
  const comp = ctx.composition('c');
  const cap = ctx.audioCapture();
  for (const instance of [raw, rec, comp, cap]) await instance.close();
  const buffer = Buffer.alloc(64);
  const calls = {
    pushRgba: () => raw.pushRgba(buffer, { width: 1, height: 1 }),
    pushJpeg: () => raw.pushJpeg(buffer),
    pushYuv: () => raw.pushYuv({ width: 2, height: 2 }),
    pushPcm: () => raw.pushPcm(buffer, { sampleRate: 48000, channels: 1, bits: 16 }),
    write: () => rec.write(buffer),
    createWriteStream: () => rec.createWriteStream(),
    background: () => comp.background({ trackStyle: 2 }),
    compose: () => comp.compose([]),
    picture: () => comp.picture(),
    jpeg: () => comp.jpeg(),
    start: () => cap.start('Mic A'),
    read: () => cap.read(buffer),
    stream: () => cap.stream(),
  };
  const codes = {};
  for (const [name, call] of Object.entries(calls)) {
    try {
      call();
      codes[name] = 'returned';
    } catch (e) {
      codes[name] = e.code;
    }
  }
  const iterated = [];
  for await (const e of raw) iterated.push(e);
  const state = [raw.closed, raw.handle, raw.hasRef(), raw.ref() === raw, raw.unref() === raw, typeof cap.deviceList];
  await ctx.close();
  const made = {};
  for (const make of ['rawPush', 'recorder', 'composition', 'audioCapture']) {
    try {
      ctx[make]();
      made[make] = 'returned';
    } catch (e) {
      made[make] = e.code;
    }
  }
  emit({ codes, iterated: iterated.length, state, made });
});
