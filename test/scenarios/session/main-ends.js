'use strict';
// The main thread opened the context and an instance, and the process ends
// without closing them: params.how is 'exit' (process.exit()) or 'throw' (an
// uncaught exception). The test reads the library's journal afterwards.
const { session, lib, params, emit } = require('./prelude');

const ctx = session.open({ libPath: lib.main });
ctx.rawPush('left open').pushJpeg(new ArrayBuffer(4));
emit({ opened: true });
if (params.how === 'exit') process.exit(3);
throw new Error('the program gives up');
