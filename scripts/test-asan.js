#!/usr/bin/env node
// The JavaScript suites against a build of the addon and the stand-in library
// with AddressSanitizer and UndefinedBehaviorSanitizer, whose runtimes are
// preloaded into Node (Node itself is not instrumented). Leaks are checked
// separately by scripts/leak-check.js, scoped to what the addon allocates.
'use strict';
// Usage: node scripts/test-asan.js [test files ...]
const { spawnSync } = require('node:child_process');
const { root, testFiles, sanitizerPreload, parseCommandLine, configure, compile } = require('./common');

const { positionals } = parseCommandLine({}, 'node scripts/test-asan.js [test files ...]');
const buildDir = configure('asan');
compile(buildDir);

// The suites find the build under test through KQMEDIA_BUILD_DIR.
const env = { ...process.env, KQMEDIA_BUILD_DIR: buildDir };

const files = positionals.length ? positionals : testFiles();

const r = spawnSync(process.execPath, ['--test', ...files], {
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
