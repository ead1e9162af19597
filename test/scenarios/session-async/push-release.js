'use strict';
// Three calls of params.kind (a name in PUSHES) in flight, the first inside
// the library, when the instance is closed (params.release "instance": its
// close(), which waits for them), its context is, or the instance is
// collected ("context", "gc": releases that cannot wait). A call made after
// close() is refused.
const { session, libPath, params, emit, journal, waitFor, run, PUSHES, collectGarbage } = require('./common');

const call = PUSHES[params.kind];
const inLibrary = () => journal().some((e) => e.fn === call.fn);

// A call's status, or its error's code. Made out here: a closure made where
// the instance is in scope would keep it alive.
const outcome = (promise) => promise.then((v) => v, (e) => e.code);

// The calls of an instance that nothing refers to once this returns.
function unreferenced(context) {
  const instance = call.open(context);
  return [call.async(instance, 0), call.async(instance, 1), call.async(instance, 2)].map(outcome);
}

run(async () => {
  const context = session.open({ libPath });
  if (params.release === 'gc') {
    const results = unreferenced(context);
    await waitFor(inLibrary);
    let settled = false;
    const all = Promise.all(results).then((r) => {
      settled = true;
      return r;
    });
    const collected = collectGarbage();
    for (let i = 0; collected && !settled && i < 200; i++) {
      collectGarbage();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    emit({ collected, results: await all });
    context.close();
    return;
  }
  const instance = call.open(context);
  const closed = new Promise((resolve) => instance.once('close', resolve));
  const results = [0, 1, 2].map((i) => outcome(call.async(instance, i)));
  await waitFor(inLibrary);
  if (params.release === 'instance') {
    const closing = instance.close();
    const late = await call.async(instance, 9).then(() => 'made', (e) => e.code);
    let lateSync = 'made';
    try {
      call.sync(instance, 9);
    } catch (e) {
      lateSync = e.code;
    }
    emit({ closedAtOnce: instance.closed, late, lateSync, sameClose: instance.close() === closing });
    await closing;
  } else {
    context.close();
  }
  emit({ results: await Promise.all(results) });
  await closed;
  context.close();
});
