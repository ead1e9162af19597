#!/usr/bin/env node
// Configures and builds the addon (and, in a checkout, the stand-in media
// library and the C++ unit tests) with CMake, into build/ of the package,
// where require('kqmedia') finds it when no platform package fits. Headers
// come from the npm packages node-api-headers and node-addon-api; nothing is
// downloaded. Installed, it is the `kqmedia-build` command:
//
//   npx kqmedia-build            (in the project that depends on kqmedia)
//
// Missing tools or header packages end it with one message that says what to
// install, not with a stack.
'use strict';
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { isCheckout } = require('./common');

const root = path.resolve(__dirname, '..');
const buildDir = process.env.KQMEDIA_BUILD_DIR || path.join(root, 'build');
const withTests = isCheckout();
const HEADER_PACKAGES = ['node-addon-api@^8.5.0', 'node-api-headers@^1.5.0'];

function fail(lines) {
  console.error(`kqmedia-build: ${lines.join('\n  ')}`);
  process.exit(1);
}

// A package of the project (or of kqmedia's own folder), or null.
function resolvePackage(name) {
  try {
    return path.dirname(require.resolve(`${name}/package.json`, { paths: [root, process.cwd()] }));
  } catch {
    return null;
  }
}

function headerPackages() {
  const headers = resolvePackage('node-api-headers');
  const addonApi = resolvePackage('node-addon-api');
  if (!headers || !addonApi) {
    fail([
      'a build from source needs the npm packages node-addon-api and node-api-headers (the headers; nothing else is downloaded).',
      `Install them in your project, then run this again: npm install --save-dev ${HEADER_PACKAGES.join(' ')}`,
    ]);
  }
  return { headers: require(headers).include_dir, addonApi };
}

function found(command) {
  const r = spawnSync(command, ['--version'], { stdio: 'ignore' });
  return !r.error;
}

// CMake and a C++ compiler must be there before CMake is asked anything:
// their absence otherwise shows as a stack or as pages of CMake output.
function checkTools() {
  const windows = process.platform === 'win32';
  if (!found('cmake')) {
    fail([
      'CMake is missing: a build from source needs CMake 3.18 or later on PATH.',
      windows ? 'Install it from the CMake installer or with `winget install Kitware.CMake`.'
        : 'Install it: Debian/Ubuntu `apt-get install cmake`, Alpine `apk add cmake`, Fedora `dnf install cmake`, macOS `brew install cmake`.',
    ]);
  }
  if (windows) return; // CMake finds the compiler (mingw-w64) and says so itself.
  const compilers = [process.env.CXX, 'c++', 'g++', 'clang++'].filter(Boolean);
  if (!compilers.some(found) || !found('make')) {
    fail([
      'no C++ compiler or no make found: a build from source needs a C++17 compiler (GCC 8+ or Clang 7+) and make.',
      'Install them: Debian/Ubuntu `apt-get install g++ make`, Alpine `apk add g++ make`, Fedora `dnf install gcc-c++ make`, macOS `xcode-select --install`.',
    ]);
  }
}

function run(args) {
  const r = spawnSync('cmake', args, { stdio: 'inherit', cwd: root });
  if (r.error) fail([`cmake could not run: ${r.error.message}`]);
  if (r.status !== 0) fail([`cmake ${args[0]} ${args[1]} failed (exit ${r.status}); its output is above.`]);
}

function main() {
  checkTools();
  const { headers, addonApi } = headerPackages();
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
  if (!withTests) console.log(`kqmedia-build: built ${path.join(buildDir, 'Release', 'kqmedia.node')}`);
}

main();
