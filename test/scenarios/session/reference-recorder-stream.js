'use strict';
// a recorder stream writes the file; its events, closing included, come
// through the iterator
// (with `ctx` open on the reference library, reference-context.js).
const { emit, run } = require('./prelude');
const { withReference } = require('./reference-context');

run(() => withReference(async (ctx) => {
  const { Readable } = require('node:stream');
  const { pipeline } = require('node:stream/promises');
  const rec = ctx.recorder({ file: 'rec.bin', notifyBytes: 100 });
  const events = [];
  const collecting = (async () => { for await (const e of rec) events.push([e.first, e.second]); })();
  const blocks = Array.from({ length: 7 }, (_, i) => Buffer.alloc(30, i + 1));
  await pipeline(Readable.from(blocks), rec.createWriteStream({ highWaterMark: 32 }));
  await collecting;
  emit({ events, closed: rec.closed });
}));
