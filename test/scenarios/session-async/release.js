'use strict';
// Three frames in flight, the first inside the library, when the
// composition is closed (params.release "instance": its close(), which waits
// for them) or its context is (params.release "context": a release that
// cannot wait). A call made after close() is refused.
const fs = require('node:fs');
const { session, libPath, params, emit, journal, layer, waitFor, run } = require('./common');

run(async () => {
  const context = session.open({ libPath });
  const c = context.composition('{}');
  const closed = new Promise((resolve) => c.once('close', resolve));
  const results = [0, 1, 2].map((x) => c.renderAsync([layer(x)]).then((v) => v.length, (e) => e.code));
  await waitFor(() => journal().some((e) => e.fn === 'KQMediaCombineProc'));
  if (params.release === 'instance') {
    const closing = c.close();
    const late = await c.composeAsync([layer(9)]).then(() => 'made', (e) => e.code);
    emit({ closedAtOnce: c.closed, late, sameClose: c.close() === closing });
    await closing;
  } else {
    fs.appendFileSync(process.env.KQSCENARIO_JOURNAL, JSON.stringify({ fn: 'close.issued' }) + '\n');
    context.close();
  }
  emit({ results: await Promise.all(results) });
  await closed;
  context.close();
});
