'use strict';
// The one way a test or a benchmark binds the object layer to an addon that
// it loaded itself (another build's, or one under the sanitizers, so that
// both share one process state). The layer takes its addon from its
// package's index.js (lib/session/addon.js), so that module is put in place
// with `kq` as its exports before the layer first loads. `root` is the
// package whose layer it is: this checkout, or an installed package. Gives
// the layer's module.
const Module = require('node:module');
const path = require('node:path');

function bindSession(kq, root = path.resolve(__dirname, '..')) {
  const indexPath = path.join(root, 'index.js');
  const bound = require.cache[indexPath];
  if (!bound) {
    const m = new Module(indexPath);
    Object.assign(m, { filename: indexPath, loaded: true, exports: kq });
    require.cache[indexPath] = m;
  } else if (bound.exports !== kq) {
    throw new Error(`the object layer of ${root} is bound to another addon already`);
  }
  return require(path.join(root, 'lib', 'session', 'index.js'));
}

module.exports = { bindSession };
