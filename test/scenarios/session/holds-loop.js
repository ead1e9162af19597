'use strict';
// Whether an open instance keeps the process alive: like a socket it does,
// until close() or unref(). params.kind names the kind, params.unref says
// whether it is unreferenced, params.iterate starts a `for await` over its
// events that nothing ends. A timer that does not hold the process itself
// reports whether the process was still running after params.checkMs.
const { session, lib, emit, run } = require('./prelude');

const { kind, unref, iterate, checkMs } = require('./prelude').params;

run(async () => {
  const ctx = session.open({ libPath: lib.main });
  const instance = kind === 'audioCapture' ? ctx.audioCapture() : ctx[kind]('x');
  if (kind === 'rawPush') instance.pushJpeg(Buffer.alloc(4));
  if (unref) instance.unref();
  if (iterate) (async () => { for await (const e of instance) emit({ event: e.text }); })();
  emit({ hasRef: instance.hasRef() });
  setTimeout(() => {
    emit({ stillRunning: true });
    instance.close();
  }, checkMs).unref();
});
