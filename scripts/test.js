#!/usr/bin/env node
// The test command: the checks (scripts/lint.js: clang-format and ESLint),
// the type checks of index.d.ts (tsc -p test/types) and of lib/session/index.d.ts
// (tsc -p test/types/session), the JavaScript suites under node --test, then
// the C++ unit tests under CTest. Builds first when the build is missing.
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { root, testFiles, ensureBuild, buildDir: buildFolder } = require('./common');

const buildDir = buildFolder('host');

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root });
  if (r.error) throw r.error;
  return r.status === 0;
}

try {
  ensureBuild();
} catch {
  process.exit(1);
}

// The checks first; a finding fails the run (the suites still run).
let ok = run(process.execPath, [path.join(__dirname, 'lint.js')]);

// Then the declarations; a type error fails the run too.
const typescript = path.dirname(require.resolve('typescript/package.json'));
const tsc = path.join(typescript, require(path.join(typescript, 'package.json')).bin.tsc);
for (const project of [path.join('test', 'types'), path.join('test', 'types', 'session')]) {
  if (run(process.execPath, [tsc, '-p', project])) continue;
  console.error(`type check failed (tsc -p ${project})`);
  ok = false;
}

ok = run(process.execPath, ['--test', ...testFiles()]) && ok;
ok = run('ctest', ['--test-dir', buildDir, '--output-on-failure']) && ok;
process.exit(ok ? 0 : 1);
