#!/usr/bin/env node
// The checks that run before the tests: clang-format (the repository's
// .clang-format) over every C++ folder, and ESLint (eslint.config.js) over
// the JavaScript. `--fix` rewrites the files instead of reporting them.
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

const CXX_FOLDERS = ['src', 'cmake', 'test/unit', 'test/medialib', 'media', 'bench/native'];

function cxxFiles(folder) {
  const dir = path.join(root, folder);
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true })
    .filter((f) => /\.(cc|h)$/.test(f))
    .map((f) => path.join(folder, f))
    .sort();
}

function clangFormat() {
  const files = CXX_FOLDERS.flatMap(cxxFiles);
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
