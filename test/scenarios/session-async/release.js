'use strict';
// A release while three frames are in flight, the first inside the library:
// the composition's own close() and then the context's, or the context's
// close() alone (params.release "context").
const { session, libPath, params, emit, journal, layer, waitFor, run } = require('./common');

run(async () => {
  const context = session.open({ libPath });
  const c = context.composition('{}');
  const closed = new Promise((resolve) => c.once('close', resolve));
  const results = [0, 1, 2].map((x) => c.renderAsync([layer(x)]).then((v) => v.length, (e) => e.code));
  await waitFor(() => journal().some((e) => e.fn === 'KQMediaCombineProc'));
  if (params.release !== 'context') c.close();
  context.close();
  emit({ results: await Promise.all(results) });
  await closed;
});
