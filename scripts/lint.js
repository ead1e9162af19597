#!/usr/bin/env node
// The checks that run before the tests: clang-format (the repository's
// .clang-format) over every C++ file of the tree, and ESLint
// (eslint.config.js) over every JavaScript file, the scenarios included. `--fix` rewrites the files instead of reporting them.
//
// A checkout without clang-format skips that check with a message; in CI
// (CI set), where the setup installs it, its absence is a failure.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, parseCommandLine } = require('./common');

const { values } = parseCommandLine({ fix: { type: 'boolean', default: false } },
  'node scripts/lint.js [--fix]');

// What is not the tree's own: builds, installed packages, prebuilt binaries.
const NOT_OURS = /^(\.git|node_modules|prebuilds|build|build-.*)$/;

// Every C++ file of the tree, relative to the root, sorted.
function cxxFiles(folder = '') {
  return fs.readdirSync(path.join(root, folder), { withFileTypes: true }).flatMap((entry) => {
    const file = path.join(folder, entry.name);
    if (entry.isDirectory()) return folder === '' && NOT_OURS.test(entry.name) ? [] : cxxFiles(file);
    return /\.(cc|h)$/.test(entry.name) ? [file] : [];
  }).sort();
}

function clangFormat() {
  const files = cxxFiles();
  const args = values.fix ? ['-i', ...files] : ['--dry-run', '--Werror', ...files];
  const r = spawnSync('clang-format', args, { cwd: root, stdio: 'inherit' });
  if (r.error && r.error.code === 'ENOENT') {
    console.error(`lint: clang-format is not installed; ${files.length} C++ files not checked`);
    return !process.env.CI;
  }
  if (r.status !== 0) {
    console.error(`lint: clang-format differs (npm run format rewrites the files)`);
    return false;
  }
  console.log(`lint: clang-format ${values.fix ? 'applied to' : 'agrees with'} ${files.length} C++ files`);
  return true;
}

async function eslint() {
  const { ESLint } = require('eslint');
  const linter = new ESLint({ cwd: root, fix: values.fix });
  const results = await linter.lintFiles(['.']);
  if (values.fix) await ESLint.outputFixes(results);
  const problems = results.reduce((n, r) => n + r.errorCount + r.warningCount, 0);
  if (problems) {
    const formatter = await linter.loadFormatter('stylish');
    console.error(await formatter.format(results));
    return false;
  }
  console.log(`lint: ESLint finds nothing in ${results.length} JavaScript files`);
  return true;
}

(async () => {
  const formatted = clangFormat();
  const linted = await eslint();
  process.exit(formatted && linted ? 0 : 1);
})();
