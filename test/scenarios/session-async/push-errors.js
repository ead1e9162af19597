'use strict';
// The asynchronous pushes' and writes' failures: each a rejection with the
// synchronous call's error, never a throw; the refused calls never reach the
// library, and a caller's buffer is not taken when its call is refused.
const { session, libPath, emit, run } = require('./common');

async function outcome(call) {
  let promise;
  try {
    promise = call();
  } catch (error) {
    return { thrown: error.message };
  }
  try {
    return { value: await promise };
  } catch (e) {
    return { name: e.name, code: e.code, status: e.status, operation: e.operation, refusedBy: e.refusedBy,
      message: e.message };
  }
}

// A view whose buffer's memory has been transferred away.
function detached() {
  const view = new Uint8Array(16);
  structuredClone(view.buffer, { transfer: [view.buffer] });
  return view;
}

run(async () => {
  const context = session.open({ libPath });
  const raw = context.rawPush('{}');
  const rec = context.recorder('{}');
  const kept = Buffer.alloc(8);
  const format = { sampleRate: 48000, channels: 2, bits: 16 };
  const results = {
    rgbaData: await outcome(() => raw.pushRgbaAsync('pixels', { width: 1, height: 1 })),
    rgbaDetached: await outcome(() => raw.pushRgbaAsync(detached().buffer, { width: 1, height: 1 })),
    writeDetached: await outcome(() => rec.writeAsync(detached())),
    rgbaPastData: await outcome(() => raw.pushRgbaAsync(kept, { width: 2, height: 2 })),
    rgbaWidth: await outcome(() => raw.pushRgbaAsync(kept, { width: 1.5, height: 1 })),
    jpegPass: await outcome(() => raw.pushJpegAsync(kept, { pass: 'soon' })),
    yuvFrame: await outcome(() => raw.pushYuvAsync(null)),
    yuvArea: await outcome(() => raw.pushYuvAsync({ width: 65536, height: 65536 })),
    pcmUnits: await outcome(() => raw.pushPcmAsync(Buffer.alloc(6), format)),
    pcmBits: await outcome(() => raw.pushPcmAsync(kept, { ...format, bits: 0 })),
    writeLength: await outcome(() => rec.writeAsync(kept, { length: 9 })),
    // The stand-in's script refuses these with -5.
    rgbaRefused: await outcome(() => raw.pushRgbaAsync(Buffer.alloc(4), { width: 1, height: 1 })),
    jpegRefused: await outcome(() => raw.pushJpegAsync(Buffer.alloc(4))),
    pcmRefused: await outcome(() => raw.pushPcmAsync(Buffer.alloc(4), format)),
    writeRefused: await outcome(() => rec.writeAsync(Buffer.alloc(4))),
  };
  results.keptBytes = kept.byteLength;
  // A frame larger than the frame source holds: the addon's refusal, told apart.
  results.yuvNoFrame = await outcome(() => raw.pushYuvAsync({ width: 100, height: 100 }));
  raw.close();
  results.closed = await outcome(() => raw.pushJpegAsync(Buffer.alloc(4)));
  rec.close();
  results.writeClosed = await outcome(() => rec.writeAsync(Buffer.alloc(4)));
  context.close();
  emit({ results });
});
