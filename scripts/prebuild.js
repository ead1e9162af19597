#!/usr/bin/env node
// Makes the prebuilt binary that an install uses instead of compiling:
// prebuilds/<platform>-<arch>/node.napi[.glibc].node, the name under which
// node-gyp-build finds a Node-API build (runtime "node", tag "napi", and on
// Linux the C library it was linked against). One Node-API 8 binary serves
// every Node.js version the package supports.
//
// prebuildify is not used: it drives node-gyp or cmake-js, and the addon is
// built by its own CMake project with the headers of the npm packages
// node-api-headers and node-addon-api (scripts/build.js). This script builds
// the addon alone (no stand-in library, no unit tests) in build-prebuild/,
// strips it and puts it where prebuildify would.
//
//   node scripts/prebuild.js [--out DIR]   (DIR defaults to the package root)
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && process.argv[i + 1] ? path.resolve(process.argv[i + 1]) : fallback;
}

function prebuildName() {
  const tags = ['node', 'napi'];
  if (process.platform === 'linux') tags.push(fs.existsSync('/etc/alpine-release') ? 'musl' : 'glibc');
  return `${tags.join('.')}.node`;
}

function hasCommand(command) {
  return spawnSync(command, ['--version'], { stdio: 'ignore' }).status === 0;
}

const out = option('--out', root);
const buildDir = process.env.KQMEDIA_PREBUILD_DIR || path.join(root, 'build-prebuild');
const env = {
  ...process.env,
  KQMEDIA_BUILD_DIR: buildDir,
  // Appended after build.js's own options, so it wins in a checkout too.
  KQMEDIA_CMAKE_ARGS: `${process.env.KQMEDIA_CMAKE_ARGS || ''} -DKQ_BUILD_TESTS=OFF`.trim(),
};
const built = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit', env });
if (built.status !== 0) process.exit(1);

const folder = path.join(out, 'prebuilds', `${process.platform}-${process.arch}`);
const dest = path.join(folder, prebuildName());
fs.mkdirSync(folder, { recursive: true });
// Only one binary per platform: a stale one with other tags could win.
for (const f of fs.readdirSync(folder)) if (f.endsWith('.node')) fs.rmSync(path.join(folder, f));
fs.copyFileSync(path.join(buildDir, 'Release', 'kqmedia.node'), dest);
if (process.platform === 'linux' && hasCommand('strip')) execFileSync('strip', ['--strip-all', dest]);

// node-gyp-build must pick exactly this file, and it must load with its twenty functions.
const probe = `
const load = require(${JSON.stringify(require.resolve('node-gyp-build'))});
const file = load.path(${JSON.stringify(out)});
const names = Object.keys(require(file));
console.log(JSON.stringify({ file, count: names.length }));`;
const r = spawnSync(process.execPath, ['-e', probe], {
  encoding: 'utf8', env: { ...process.env, PREBUILDS_ONLY: '1' },
});
const line = (r.stdout || '').trim().split('\n').pop();
let found = null;
try {
  found = JSON.parse(line);
} catch {
  // Reported below.
}
if (r.status !== 0 || !found || found.file !== dest || found.count !== 20) {
  console.error(`the prebuild is not picked up as expected: ${r.stderr || line}`);
  process.exit(1);
}
console.log(`prebuild: ${path.relative(process.cwd(), dest) || dest} (${fs.statSync(dest).size} bytes)`);
