'use strict';
// A context text the reference library refuses, then one it takes.
const { emit, open, failure, params, run } = require('./prelude');

run(async () => {
  const refused = failure(() => open({ libPath: params.ref, contextText: '{"outputDir": 5}' }));
  const ctx = open({ libPath: params.ref, contextText: {} });
  emit({ refused, open: !ctx.closed });
  ctx.close();
});
