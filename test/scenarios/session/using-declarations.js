'use strict';
// `using` releases an instance at the end of its block, and the context at
// the end of its own
const { lib, emit, journal, open, run } = require('./prelude');

run(async () => {
  const seen = [];
  {
    using ctx = open({ libPath: lib.main });
    {
      using raw = ctx.rawPush('r');
      using capture = ctx.audioCapture();
      raw.pushJpeg(new ArrayBuffer(4));
      seen.push(capture.closed);
    }
    seen.push(journal().filter((e) => /RawDown|AudCapDone/.test(e.fn)).map((e) => e.fn));
  }
  seen.push(journal().filter((e) => e.fn === 'KQContextDone').length);
  emit({ seen });
});
