'use strict';
// Per-call cost of the setters against the empty Node-API call and against
// koffi calling the same entry points with the same arguments; and the
// RGBA setter with an 8 MiB buffer against a 64-byte one (the buffer is lent,
// never copied, so its size must not matter).
const g = require('../lib/group');
const { loadPeer } = require('../lib/peer');

// A round makes CALLS calls of each variant, in CHUNKS turns; the warm-up
// makes a tenth of that.
const CHUNKS = 10;
const CALLS = g.scaled(5_000_000, 10 * CHUNKS);

g.main(async () => {
  g.useScript({});
  const kq = g.loadAddon();
  const native = g.loadNative();
  const peer = loadPeer();

  const raw = kq.mediaRawInit('{}', () => {});
  const recorder = kq.mediaRecoderInit('{}', () => {});
  if (!raw || !recorder) throw new Error('could not create the instances');
  const koffiRaw = peer.createRaw(null);
  const koffiRecorder = peer.createRecorder(null);
  const small = new ArrayBuffer(64);
  const large = new ArrayBuffer(8 << 20);

  const { mediaRawSetJpg, mediaRawSetPCM, mediaRecoderWrite, mediaRawSetRGBA } = kq;
  const { rawSetJpg, rawSetPCM, recorderSetData } = peer.fn;
  const { empty } = native;
  const kr = koffiRaw.handle;
  const kc = koffiRecorder.handle;
  // The PCM setter tells the library how many 4-byte units the buffer holds.
  const units = small.byteLength / 4;

  // One loop per variant, so that every call site stays monomorphic. Each
  // returns the OR of the statuses, which must be 0: a failing call (a dead
  // handle, a wrong argument) would measure an error path instead.
  const loops = {
    empty(n) { let s = 0; for (let i = 0; i < n; i++) s |= empty(raw, small, 64, 0) === undefined ? 0 : 1; return s; },
    jpg(n) { let s = 0; for (let i = 0; i < n; i++) s |= mediaRawSetJpg(raw, small, 64, 0); return s; },
    jpgKoffi(n) { let s = 0; for (let i = 0; i < n; i++) s |= rawSetJpg(kr, small, 64, 0); return s; },
    pcm(n) { let s = 0; for (let i = 0; i < n; i++) s |= mediaRawSetPCM(raw, small, 1, 2, 3, 0); return s; },
    pcmKoffi(n) { let s = 0; for (let i = 0; i < n; i++) s |= rawSetPCM(kr, small, units, 1, 2, 3, 0); return s; },
    recorder(n) { let s = 0; for (let i = 0; i < n; i++) s |= mediaRecoderWrite(recorder, small, 64); return s; },
    recorderKoffi(n) { let s = 0; for (let i = 0; i < n; i++) s |= recorderSetData(kc, small, 64); return s; },
    rgbaSmall(n) { let s = 0; for (let i = 0; i < n; i++) s |= mediaRawSetRGBA(raw, small, 1, 2, 3, 0); return s; },
    rgbaLarge(n) { let s = 0; for (let i = 0; i < n; i++) s |= mediaRawSetRGBA(raw, large, 1, 2, 3, 0); return s; },
  };

  const variants = g.callLoops(loops, CALLS);
  const results = await g.interleave(`calls (${CALLS} per variant and round)`, variants, { chunks: CHUNKS });

  await koffiRaw.release();
  await koffiRecorder.release();
  kq.mediaRawDone(raw);
  kq.mediaRecoderDone(recorder);
  kq.contextDone();
  return { calls: CALLS, nsPerCall: results };
});
