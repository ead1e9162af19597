'use strict';
// Every check of the layer, one call each: what it threw and whether the
// library saw the call (its journal lines before and after).
const { session, lib, emit, journal, failure, run } = require('./prelude');

const { open } = session;

run(async () => {
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('raw');
  const rec = ctx.recorder('rec');
  const comp = ctx.composition('comp');
  const cap = ctx.audioCapture();
  const frame720p = Buffer.alloc(1280 * 720 * 4);
  const pcm = Buffer.alloc(16);
  // Instances that have lent no view yet.
  const freshRaw = ctx.rawPush('raw');
  const freshRec = ctx.recorder('rec');
  const detached = (view) => {
    structuredClone(view.buffer, { transfer: [view.buffer] });
    return view;
  };
  const layerOf = (pY) => ({ srcWidth: 2, srcHeight: 2, nYStride: 2, nUStride: 1, nVStride: 1, pY,
    pU: new Uint8Array(1), pV: new Uint8Array(1) });
  const tooMany = new Array(65537).fill({ trackStyle: 1, imgName: 'n', imgValue: 'v' });
  const cases = {
    rgbaPastBuffer: () => raw.pushRgba(Buffer.alloc(16), { width: 64, height: 48, stride: 256 }),
    rgba720pAs1080p: () => raw.pushRgba(frame720p, { width: 1920, height: 1080, stride: 7680 }),
    rgbaStrideBelowRow: () => raw.pushRgba(Buffer.alloc(64), { width: 4, height: 1, stride: 15 }),
    rgbaPositional: () => raw.pushRgba(frame720p, 1920, 1080, 7680),
    rgbaNoNumbers: () => raw.pushRgba(Buffer.alloc(16)),
    rgbaFraction: () => raw.pushRgba(Buffer.alloc(16), { width: 2.5, height: 2, stride: 8 }),
    rgbaWidthString: () => raw.pushRgba(Buffer.alloc(16), { width: '2', height: 2 }),
    // (height − 1) × stride + 4 × width = 2 × 12 + 8 bytes.
    rgbaExact: () => raw.pushRgba(Buffer.alloc(32), { width: 2, height: 3, stride: 12, pass: 7 }),
    rgbaOneShort: () => raw.pushRgba(Buffer.alloc(31), { width: 2, height: 3, stride: 12 }),
    rgbaDefaultStride: () => raw.pushRgba(Buffer.alloc(2 * 3 * 4), { width: 2, height: 3 }),
    passString: () => raw.pushJpeg(Buffer.alloc(4), { pass: '10' }),
    passBigint: () => raw.pushJpeg(Buffer.alloc(4), { pass: 10n }),
    passNaN: () => raw.pushJpeg(Buffer.alloc(4), { pass: NaN }),
    pcmRateString: () => raw.pushPcm(pcm, { sampleRate: '48000', channels: 2, bits: 16 }),
    pcmPositional: () => raw.pushPcm(pcm, 48000, 2, 16),
    pcmPartialUnit: () => raw.pushPcm(Buffer.alloc(6), { sampleRate: 48000, channels: 1, bits: 8 }),
    pcmNoChannels: () => raw.pushPcm(pcm, { sampleRate: 48000, channels: 0, bits: 16 }),
    yuvFraction: () => raw.pushYuv({ width: 64.5, height: 48 }),
    yuvPositional: () => raw.pushYuv(64, 48),
    yuvTooLarge: () => raw.pushYuv({ width: 100000, height: 100000 }),
    yuvNoFrameSource: () => raw.pushYuv({ width: 4, height: 2 }),
    jpegArray: () => raw.pushJpeg([1, 2, 3]),
    jpegNullFirst: () => freshRaw.pushJpeg(null),
    rgbaNullFirst: () => freshRaw.pushRgba(null, { width: 1, height: 1 }),
    writeNullFirst: () => freshRec.write(null),
    jpegRefused: () => raw.pushJpeg(Buffer.alloc(4)),
    writeNegative: () => rec.write(Buffer.alloc(10), { length: -1 }),
    writePastBuffer: () => rec.write(Buffer.alloc(10), { length: 11 }),
    writePositional: () => rec.write(Buffer.alloc(10), 3),
    startNumber: () => cap.start(1),
    readString: () => cap.read('buffer'),
    streamChunk: () => cap.stream({ chunkBytes: 2 }),
    streamSignal: () => cap.stream({ signal: {} }),
    composeObject: () => comp.compose({}),
    jpegNoPicture: () => comp.jpeg(),
    openLibPath: () => open({ libPath: 5 }),
    openParam: () => open({ libPath: lib.main, contextParam: 1.5 }),
    openArray: () => open([]),
    rawPushConfig: () => ctx.rawPush(7),
    audioCaptureConfig: () => ctx.audioCapture('{}'),
    initTypo: () => ctx.rawPush({ vidoe: 'x.y4m' }),
    rgbaHeightGetter: () => {
      let reads = 0;
      return raw.pushRgba(Buffer.alloc(64), { width: 4, stride: 16, get height() { return reads++ ? 4 : 16384; } });
    },
    rgbaOwnByteLength: () => raw.pushRgba(Object.defineProperty(new ArrayBuffer(64), 'byteLength', { value: 2 ** 30 }),
      { width: 4096, height: 4096 }),
    jpegDetachedView: () => freshRaw.pushJpeg(detached(new DataView(new ArrayBuffer(8)))),
    writeDetachedView: () => freshRec.write(detached(new DataView(new ArrayBuffer(8)))),
    readDetachedView: () => cap.read(detached(new DataView(new ArrayBuffer(8)))),
    composeDetachedView: () => comp.compose([layerOf(detached(new DataView(new ArrayBuffer(4))))]),
    composeDetachedPlane: () => comp.compose([layerOf(detached(new Uint8Array(4)))]),
    rgbaDetachedBuffer: () => raw.pushRgba(detached(new Uint8Array(16)).buffer, { width: 1, height: 1 }),
    jpegProxy: () => raw.pushJpeg(new Proxy(new ArrayBuffer(4), {})),
    planeProxy: () => comp.compose([layerOf(new Proxy(new Uint8Array(4), {}))]),
    dataUrlNumber: () => session.decodeDataUrl(5),
    composeTooMany: () => comp.compose(tooMany),
  };
  const entryPoints = /^KQ(Media|Context)/;
  const out = {};
  for (const [name, call] of Object.entries(cases)) {
    const before = journal().filter((e) => entryPoints.test(e.fn)).length;
    const error = failure(call);
    const after = journal().filter((e) => entryPoints.test(e.fn));
    out[name] = { error, reached: after.slice(before).map((e) => e.fn) };
  }
  const rgba = journal().filter((e) => e.fn === 'KQMediaRawSetRGBA').map((e) => [e.a, e.b, e.c]);
  const tooManyAsync = await comp.composeAsync(tooMany).then(() => null, (e) => [e.name, e.refusedBy]);
  emit({ out, rgba, tooManyAsync });
  await ctx.close();
});
