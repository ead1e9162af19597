#!/usr/bin/env node
// The JavaScript suites against a build of the addon and the stand-in library
// with AddressSanitizer and UndefinedBehaviorSanitizer, whose runtimes are
// preloaded into Node (Node itself is not instrumented). Leaks are checked
// separately by scripts/leak-check.js, scoped to what the addon allocates.
'use strict';
// Usage: node scripts/test-asan.js [test files ...]
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { root, testFiles, sanitizerPreload, parseCommandLine } = require('./common');

const { positionals } = parseCommandLine({}, 'node scripts/test-asan.js [test files ...]');
const buildDir = path.join(root, 'build-asan');

const env = {
  ...process.env,
  KQMEDIA_BUILD_DIR: buildDir,
  KQMEDIA_CMAKE_ARGS: '-DKQ_SANITIZE=ON',
};
let r = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit', env });
if (r.status !== 0) process.exit(1);

const files = positionals.length ? positionals : testFiles();

r = spawnSync(process.execPath, ['--test', ...files], {
  stdio: 'inherit',
  cwd: root,
  env: {
    ...env,
    LD_PRELOAD: sanitizerPreload(),
    // A report ends the process with a failure, so the test that caused it fails.
    ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1:halt_on_error=1:detect_odr_violation=0',
    UBSAN_OPTIONS: 'halt_on_error=1:abort_on_error=1:print_stacktrace=1',
  },
});
process.exit(r.status === 0 ? 0 : 1);
