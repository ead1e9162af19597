'use strict';
// The end of an instance and of a context, awaited: close() gives a promise
// that settles after 'close', the same one at every call; the context's
// settles after each instance it released has closed.
const { once } = require('node:events');
const { session, lib, emit, run } = require('./prelude');

run(async () => {
  const order = [];
  const ctx = open();
  const raw = ctx.rawPush('raw');
  raw.on('event', (first, second, text) => order.push(text));
  raw.on('close', () => order.push('close event'));
  const closing = raw.close();
  order.push('close returned');
  const again = raw.close();
  await closing;
  order.push('close settled');
  // Awaited after the fact, the end is still there.
  await raw.close();
  const late = await Promise.race([raw.close().then(() => 'settled'), new Promise((r) => setTimeout(() => r('pending'), 200))]);

  const disposed = ctx.recorder('rec');
  let disposedClose = false;
  disposed.on('close', () => { disposedClose = true; });
  await disposed[Symbol.asyncDispose]();

  const left = [ctx.rawPush('a'), ctx.composition('b'), ctx.audioCapture()];
  const listed = ctx.instances.map((i) => [i.kind, i.hasRef()]);
  const closedEvents = [];
  for (const i of left) i.on('close', () => closedEvents.push(i.kind));
  left[0].unref();
  const unrefd = left[0].hasRef();
  await ctx.close();
  emit({ order, same: closing === again, late, disposedClose, listed, unrefd, closedEvents: closedEvents.sort(),
    afterClose: [ctx.instances.length, left.map((i) => i.hasRef())], contextSame: ctx.close() === ctx.close() });

  // The picture as bytes.
  const ctx2 = open();
  const comp = ctx2.composition('c');
  comp.compose([{ trackStyle: 2 }]);
  const jpeg = comp.jpeg();
  emit({ jpeg: [Buffer.isBuffer(jpeg), jpeg.toString('hex')] });
  const seen = once(comp, 'close');
  comp.close();
  await seen;
  await ctx2.close();
});

function open() {
  return session.open({ libPath: lib.main });
}
