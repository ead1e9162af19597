'use strict';
// Open binds with the five arguments and close unbinds; a second open is
// refused until then
const { kq, lib, emit, loads, open, failure, run } = require('./prelude');

run(async () => {
  const options = { depPath: lib.dep, libPath: lib.main, logSwitch: 0, contextParam: 7, contextText: { a: 1 } };
  const ctx = open(options);
  const second = failure(() => open(options));
  emit({ second, loadsOpen: loads() });
  ctx.close();
  ctx.close();
  emit({ closed: ctx.closed, loadsClosed: loads() });
  // A context bound by the twenty functions counts too.
  kq.contextInit('', lib.main, 0, 0, '');
  emit({ outside: failure(() => open({ libPath: lib.main })) });
  kq.contextDone();
  const again = open({ libPath: lib.main });
  again[Symbol.dispose]();
  emit({ againClosed: again.closed });
});
