'use strict';
// Each asynchronous push and write: three calls queued, a synchronous one
// made while they are, and a fourth asynchronous one behind it.
const { session, libPath, emit, run, PUSHES } = require('./common');

run(async () => {
  const context = session.open({ libPath });
  for (const [name, call] of Object.entries(PUSHES)) {
    const instance = call.open(context);
    const order = [];
    const track = (promise, i) => promise.then((status) => {
      order.push(i);
      return status;
    });
    const queued = [0, 1, 2].map((i) => track(call.async(instance, i), i));
    const syncStatus = call.sync(instance, 3);
    queued.push(track(call.async(instance, 4), 4));
    emit({ [name]: { statuses: await Promise.all(queued), syncStatus, order } });
    await instance.close();
  }
  context.close();
});
