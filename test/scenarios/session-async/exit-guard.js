'use strict';
// A process that exits with a call inside the library and nothing released
// on the way: the layer's exit listener is out of the way, as on an exit
// route that runs none. The call inside must finish before exit goes on to
// the library's own exit handlers, and the call queued behind it is not made.
const { session, libPath, emit, journal, layer, waitFor, run } = require('./common');

run(async () => {
  const c = session.open({ libPath }).composition('{}');
  for (let i = 0; i < 2; i++) c.composeAsync([layer(i)]).catch(() => {});
  // Once the first call is inside the library (the script makes it sleep
  // far longer than this thread takes to see it), however long its thread
  // took to start it.
  await waitFor(() => journal().some((e) => e.fn === 'KQMediaCombineProc'));
  process.removeAllListeners('exit');
  emit({ exiting: true });
  process.exit(0);
});
