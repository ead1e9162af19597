'use strict';
// Builds what the benchmarks need: the addon and the stand-in (through the
// project's own build script, incremental), then the bench-only module with
// the same include folders.
const path = require('node:path');
const { configure, compile } = require('../../scripts/common');
const paths = require('./paths');

function buildAll() {
  compile(configure('host', { dir: paths.buildDir }));
  compile(configure('host', { source: path.join(paths.root, 'bench', 'native'), dir: paths.nativeDir, tests: null }));
}

module.exports = { buildAll };
