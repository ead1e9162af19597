'use strict';
// Records each instance's events by library thread and checks that every
// thread's events arrive in order, without gaps or repeats.
function tracker() {
  const perThread = new Map();
  const state = { count: 0, errors: [] };
  state.callback = (thread, seq) => {
    const next = perThread.get(thread) ?? 0;
    if (seq !== next && state.errors.length < 5) state.errors.push({ thread, seq, next });
    perThread.set(thread, seq + 1);
    state.count++;
  };
  return state;
}

// Resolves once read() gives the same number twice, 100 ms apart.
async function settle(read) {
  let last = -1;
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const now = read();
    if (now === last) return;
    last = now;
  }
}

// Resolves once read() has reached `expected` (the events the library
// raised, all of which must arrive however long the JavaScript thread takes
// to deliver them), then settles, so that an event delivered twice still
// shows. A pause in the delivery is no end; only `limitMs` is, for a run
// that has gone wrong.
async function delivered(read, expected, limitMs = 600000) {
  const until = Date.now() + limitMs;
  while (read() < expected && Date.now() < until) await new Promise((r) => setTimeout(r, 10));
  await settle(read);
}

// What each instance's library object raised in all, by the instance's
// handle. Library handles may be reused once released, so creations and
// releases are paired in journal order.
function raisedByHandle(journal) {
  const live = new Map();
  const raised = new Map();
  for (const e of journal) {
    if (/Init$/.test(e.fn) && e.user) live.set(e.handle, Number(e.user));
    if (e.fn === 'raisers.stopped' && live.has(e.handle)) {
      raised.set(live.get(e.handle), e.raised);
      live.delete(e.handle);
    }
  }
  return (jsHandle) => raised.get(jsHandle);
}

module.exports = { tracker, settle, delivered, raisedByHandle };
