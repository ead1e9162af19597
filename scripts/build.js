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
const path = require('node:path');
const { isCheckout, buildDir, headerDirs, configure, compile } = require('./common');

const withTests = isCheckout();
const HEADER_PACKAGES = ['node-addon-api@^8.5.0', 'node-api-headers@^1.5.0'];

function fail(lines) {
  console.error(`kqmedia-build: ${lines.join('\n  ')}`);
  process.exit(1);
}

function checkHeaderPackages() {
  const { headers, addonApi } = headerDirs();
  if (!headers || !addonApi) {
    fail([
      'a build from source needs the npm packages node-addon-api and node-api-headers (the headers; nothing else is downloaded).',
      `Install them in your project, then run this again: npm install --save-dev ${HEADER_PACKAGES.join(' ')}`,
    ]);
  }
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

function main() {
  checkTools();
  checkHeaderPackages();
  try {
    compile(configure('host', { tests: withTests }));
  } catch (e) {
    fail([e.message]);
  }
  if (!withTests) console.log(`kqmedia-build: built ${path.join(buildDir('host'), 'Release', 'kqmedia.node')}`);
}

main();
