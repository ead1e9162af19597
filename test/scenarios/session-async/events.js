'use strict';
// Events raised by the library's thread while frames are made off the
// JavaScript thread, seen as 'event' and through the iterator.
const { session, libPath, params, emit, layer, run } = require('./common');

run(async () => {
  const { count } = params;
  const context = session.open({ libPath });
  const c = context.composition('{}');
  const emitted = [];
  c.on('event', (first, second) => emitted.push(second));
  const iterated = (async () => {
    const seen = [];
    for await (const e of c) {
      seen.push(e.second);
      if (seen.length === count) break;
    }
    return seen;
  })();
  // Frames go on until every event is in, and for a few at least.
  let frames = 0;
  while (emitted.length < count || frames < 3) {
    await c.renderAsync([layer(frames)]);
    frames++;
  }
  emit({ emitted, iterated: await iterated, frames });
  c.close();
  context.close();
});
