#!/usr/bin/env node
// Configures and builds the addon (and, in a checkout, the stand-in media
// library and the C++ unit tests) with CMake. Headers come from the npm
// packages node-api-headers and node-addon-api; nothing is downloaded.
'use strict';
const { execFileSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { isCheckout } = require('./common');

const root = path.resolve(__dirname, '..');
const buildDir = process.env.KQMEDIA_BUILD_DIR || path.join(root, 'build');
const withTests = isCheckout();

function run(args) {
  execFileSync('cmake', args, { stdio: 'inherit', cwd: root });
}

const headers = require('node-api-headers').include_dir;
const addonApi = path.dirname(require.resolve('node-addon-api/package.json'));
const extra = (process.env.KQMEDIA_CMAKE_ARGS || '').split(' ').filter(Boolean);

run([
  '-S', root, '-B', buildDir,
  '-DCMAKE_BUILD_TYPE=Release',
  `-DNODE_API_HEADERS_DIR=${headers}`,
  `-DNODE_ADDON_API_DIR=${addonApi}`,
  `-DKQ_BUILD_TESTS=${withTests ? 'ON' : 'OFF'}`,
  ...extra,
]);
run(['--build', buildDir, '--parallel', String(Math.max(2, os.availableParallelism()))]);
