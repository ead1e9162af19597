'use strict';
// The memory of asynchronous calls changed by the caller while they wait
// behind a call inside the library: a whole buffer (taken over: the caller's
// detached at once, so a refill, a detach or a transfer reaches nothing,
// where the host does not refuse it), a
// view of part of a buffer refilled or transferred away (copied when the
// call was made), a SharedArrayBuffer refilled (copied), a composition's
// planes that are views of one I420 frame, refilled; a garbage collection
// in between; then a frame buffer that the raw push lends. The journal's heads show what the library read.
const { session, libPath, emit, layer, run, collectGarbage } = require('./common');

const picture = (pass) => ({ width: 2, height: 2, pass });

run(async () => {
  const context = session.open({ libPath });
  const raw = context.rawPush('{}');
  const calls = [raw.pushRgbaAsync(Buffer.alloc(16, 0x01), picture(1))];

  const whole = Buffer.alloc(16, 0x40);
  const alias = new Uint8Array(whole.buffer);
  calls.push(raw.pushRgbaAsync(whole, picture(2)));
  const taken = { caller: whole.byteLength, alias: alias.byteLength };
  // Both may throw, as the host treats a detached buffer.
  try {
    whole.fill(0x99);
    structuredClone(whole.buffer, { transfer: [whole.buffer] });
  } catch {
    // Refused: nothing reached the bytes either way.
  }

  const refilled = new Uint8Array(64).fill(0x50).subarray(16, 32);
  calls.push(raw.pushRgbaAsync(refilled, picture(3)));
  refilled.fill(0x98);
  const moved = new Uint8Array(64).fill(0x60).subarray(16, 32);
  calls.push(raw.pushRgbaAsync(moved, picture(4)));
  structuredClone(moved.buffer, { transfer: [moved.buffer] });
  const shared = new Uint8Array(new SharedArrayBuffer(16)).fill(0x70);
  calls.push(raw.pushRgbaAsync(shared.buffer, picture(5)));
  shared.fill(0x97);
  const partsKept = refilled.byteLength === 16 && shared.byteLength === 16;

  // One I420 frame of a 4×2 layer: Y 8 bytes, then U and V 2 each.
  const frame = new Uint8Array(12);
  frame.fill(0x30, 0, 8).fill(0x31, 8, 10).fill(0x32, 10, 12);
  const c = context.composition('{}');
  const busy = c.composeAsync([layer(0)]);
  const composed = c.composeAsync([{
    srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2,
    pY: frame.subarray(0, 8), pU: frame.subarray(8, 10), pV: frame.subarray(10, 12),
  }]);
  frame.fill(0x99);
  const collected = collectGarbage();

  emit({ statuses: await Promise.all(calls), composed: await Promise.all([busy, composed]), taken, partsKept, collected });

  // A frame buffer lent after the taken-over frames' calls settled holds one
  // of them; filled and pushed, it is taken over again.
  const lent = raw.frameBuffer(16);
  const lentHeld = lent.toString('hex');
  lent.fill(0x41);
  const lentStatus = await raw.pushRgbaAsync(lent, picture(6));
  emit({ lentHeld, lentStatus, lentTaken: lent.byteLength, fresh: raw.frameBuffer(20).toString('hex') });
  await Promise.all([raw.close(), c.close()]);
  context.close();
});
