'use strict';
// Events arrive in order through the iterator and the emitter, release events
// included, then the iterator ends
const { lib, emit, open, run } = require('./prelude');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const raw = ctx.rawPush('r');
  // Calls of next() made before any event has arrived are answered in turn.
  const early = raw.events();
  const firstThree = Promise.all([early.next(), early.next(), early.next()]);
  const emitted = [];
  let late;
  raw.on('event', (a, b, t) => {
    // An iterator made later starts with the events after it.
    if (emitted.push(t) === 2) late = raw.events();
  });
  const iterated = [];
  for await (const e of raw) {
    iterated.push(e);
    if (iterated.length === 3 + 300) raw.close();
  }
  const lateSeen = [];
  for await (const e of late) lateSeen.push(e.text);
  emit({ iterated, emitted, lateSeen, ended: [await raw.events().next(), await raw[Symbol.asyncIterator]().next()],
    firstThree: (await firstThree).map((x) => x.value.second) });
  await early.return();
  ctx.close();
});
