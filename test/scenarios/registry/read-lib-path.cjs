'use strict';
// Copied into a project that has @kqmedia/reference installed: reads its
// libPath by require or by import (argv[2]), as the platform that
// simulate-host.js (named by KQ_SIMULATE_HOST) makes this process look like,
// and prints the path, or the error's fields, as one JSON line.
require(process.env.KQ_SIMULATE_HOST);

const failed = (e) => ({ code: e.code, platform: e.platform, served: e.served, message: e.message });
const report = (r) => console.log(JSON.stringify(r));

if (process.argv[2] === 'import') {
  import('@kqmedia/reference').then((m) => ({ libPath: m.libPath }), failed).then(report);
} else {
  let r;
  try {
    r = { libPath: require('@kqmedia/reference').libPath };
  } catch (e) {
    r = failed(e);
  }
  report(r);
}
