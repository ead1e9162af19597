// What the scripts share: the checkout and its test files, the sanitizer
// runtimes, and command-line parsing. Only Node.js's own modules: the
// package ships this file for its install step.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');

const root = path.resolve(__dirname, '..');

// A checkout has the test folder; the published package ships none.
function isCheckout() {
  return fs.existsSync(path.join(root, 'test', 'unit', 'CMakeLists.txt'));
}

// The JavaScript suites (test/*.test.js), sorted, relative to the root and
// joined with `separator` (a Windows Node.js gets backslashes).
function testFiles(separator = path.sep) {
  return fs.readdirSync(path.join(root, 'test'))
    .filter((f) => f.endsWith('.test.js'))
    .sort()
    .map((f) => ['test', f].join(separator));
}

// LD_PRELOAD for a Node.js that is not itself instrumented: the runtimes of
// AddressSanitizer and UndefinedBehaviorSanitizer that g++ links against.
function sanitizerPreload() {
  return ['libasan.so', 'libubsan.so']
    .map((name) => execFileSync('g++', [`-print-file-name=${name}`], { encoding: 'utf8' }).trim())
    .join(':');
}

// util.parseArgs over this process's arguments: the named options, and the
// positionals before and after a `--`. A bad option ends the script with the
// usage line.
function parseCommandLine(options, usage) {
  try {
    const { values, positionals, tokens } = util.parseArgs({
      options, allowPositionals: true, tokens: true,
    });
    const terminator = tokens.find((t) => t.kind === 'option-terminator');
    const split = terminator
      ? tokens.filter((t) => t.kind === 'positional' && t.index < terminator.index).length
      : positionals.length;
    return { values, positionals, before: positionals.slice(0, split), after: positionals.slice(split) };
  } catch (e) {
    console.error(`${e.message}\nusage: ${usage}`);
    process.exit(2);
  }
}

// Builds the addon and the stand-in library when either is missing, as the
// suites need both.
function ensureBuild() {
  const buildDir = process.env.KQMEDIA_BUILD_DIR || path.join(root, 'build');
  if (fs.existsSync(path.join(buildDir, 'Release', 'kqmedia.node'))
    && fs.existsSync(path.join(buildDir, 'medialib'))) return;
  const r = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit', cwd: root });
  if (r.status !== 0) throw new Error('the build failed');
}

// Orders dotted version numbers by their parts ("2.3.4" before "2.28" before "2.34").
function compareVersions(a, b) {
  const pa = a.split('.').map(Number);
  const pb = b.split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    if ((pa[i] || 0) !== (pb[i] || 0)) return (pa[i] || 0) - (pb[i] || 0);
  }
  return 0;
}

module.exports = {
  root, isCheckout, testFiles, sanitizerPreload, parseCommandLine, ensureBuild, compareVersions,
};
