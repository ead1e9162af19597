'use strict';
// process.exit() with a call inside the library, after the library was
// loaded a second time (its exit-time code registered anew at that load):
// params.how is 'removed' (no 'exit' listener left, so nothing is released
// on the way) or 'nested' (a listener that came first calls process.exit()
// again, and the layer's listener never runs) or 'throw' (no listener left,
// and an uncaught exception ends the process).
const { session, libPath, emit, layer, params } = require('./common');

if (params.how === 'nested') process.on('exit', () => process.exit(0));

(async () => {
  const first = session.open({ libPath });
  await first.composition('{}').composeAsync([layer(0)]);
  await first.close();
  const c = session.open({ libPath }).composition('{}');
  for (let i = 1; i < 3; i++) c.composeAsync([layer(i)]).catch(() => {});
  // Well inside the call (the script makes it sleep far longer).
  setTimeout(() => {
    if (params.how !== 'nested') process.removeAllListeners('exit');
    emit({ exiting: true });
    if (params.how === 'throw') throw new Error('the end');
    process.exit(0);
  }, 50);
})();
