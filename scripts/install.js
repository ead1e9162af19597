#!/usr/bin/env node
// The package's install step. An installed package uses a prebuilt binary
// (prebuilds/<platform>-<arch>/) or an earlier build when one loads in this
// Node.js; otherwise, and always in a checkout, it builds from source with
// CMake (scripts/build.js). `npm install --build-from-source` forces the build.
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { isCheckout } = require('./common');

const root = path.resolve(__dirname, '..');
const checkout = isCheckout();
const fromSource = process.env.npm_config_build_from_source === 'true';

// Loads the binary that require('kqmedia') would pick, in a child process so
// that a binary that does not load here cannot take this process down.
function existingBinaryLoads() {
  const probe = `const a = require('node-gyp-build')(${JSON.stringify(root)});` +
    "process.exit(typeof a.contextInit === 'function' ? 0 : 1)";
  const r = spawnSync(process.execPath, ['-e', probe], { cwd: root, stdio: 'ignore' });
  return r.status === 0;
}

if (!checkout && !fromSource && existingBinaryLoads()) process.exit(0);

const r = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { cwd: root, stdio: 'inherit' });
if (r.error) throw r.error;
process.exit(r.status === null ? 1 : r.status);
