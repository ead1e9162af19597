'use strict';
// The object layer (kqmedia/session) against the raw function it calls: a
// push of an 8 MiB RGBA picture (1024 × 2048, its size named and checked
// against the buffer) through RawPush#pushRgba, with a Buffer that
// covers its whole ArrayBuffer (lent in place), against mediaRawSetRGBA with
// that ArrayBuffer; and the same push from a view that must be copied.
const g = require('../lib/group');
const paths = require('../lib/paths');
const { bindSession } = require('../../test/bind-session');

const CHUNKS = 10;
const CALLS = g.scaled(2_000_000, 10 * CHUNKS);
const COPIES = g.scaled(200, CHUNKS);


g.main(async () => {
  g.useScript({});
  const kq = require(paths.addon);
  // The layer over the addon of the build folder, as the other groups load it.
  const session = bindSession(kq);
  const ctx = session.open({ libPath: paths.standin });
  const raw = ctx.rawPush('{}');
  const { mediaRawSetRGBA } = kq;
  const handle = raw.handle;
  const picture = Buffer.alloc(8 << 20);
  const arrayBuffer = picture.buffer;
  if (picture.byteOffset !== 0 || arrayBuffer.byteLength !== picture.byteLength) throw new Error('not a whole view');
  // A view one byte into a larger buffer: copied at every push.
  const copied = new Uint8Array((8 << 20) + 1).subarray(1);

  // Two pictures in turn: each push meets a view other than the last one
  // lent, so it pays for the view's checks (reported in the detail).
  const other = Buffer.alloc(8 << 20);
  const pair = [picture, other];
  const loops = {
    raw(n) { let s = 0; for (let i = 0; i < n; i++) s |= mediaRawSetRGBA(handle, arrayBuffer, 1024, 2048, 4096, i); return s; },
    object(n) { let s = 0; for (let i = 0; i < n; i++) s |= raw.pushRgba(picture, { width: 1024, height: 2048, stride: 4096, pass: i }); return s; },
    objectAlternating(n) { let s = 0; for (let i = 0; i < n; i++) s |= raw.pushRgba(pair[i & 1], { width: 1024, height: 2048, stride: 4096, pass: i }); return s; },
  };
  const variants = g.callLoops(loops, CALLS);
  const push = await g.interleave(`objects (${CALLS} pushes per variant and round)`, variants, { chunks: CHUNKS });

  const copy = await g.interleave(`objects: copied 8 MiB view (${COPIES} per round)`, [{
    name: 'copied',
    async run(warmup, chunks) {
      const n = Math.max(1, (warmup ? COPIES / 10 : COPIES) / chunks);
      const start = g.nowNs();
      let s = 0;
      for (let i = 0; i < n; i++) s |= raw.pushRgba(copied, { width: 1024, height: 2048, stride: 4096 });
      const us = g.elapsedNs(start) / n / 1000;
      if (s !== 0) throw new Error('copied: a call did not answer 0');
      return us;
    },
  }], { chunks: CHUNKS });

  ctx.close();
  return { calls: CALLS, copies: COPIES, nsPerCall: push, usPerCopiedCall: copy.copied };
});
