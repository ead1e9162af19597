'use strict';
// Builds what the benchmarks need: the addon and the stand-in (through the
// project's own build script, incremental), then the bench-only module with
// the same include folders.
const { execFileSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const paths = require('./paths');

function run(cmd, args, env = process.env) {
  execFileSync(cmd, args, { stdio: ['ignore', 'inherit', 'inherit'], cwd: paths.root, env });
}

function buildAll() {
  const env = { ...process.env, KQMEDIA_BUILD_DIR: paths.buildDir };
  run(process.execPath, [path.join(paths.root, 'scripts', 'build.js')], env);

  const headers = require('node-api-headers').include_dir;
  const addonApi = path.dirname(require.resolve('node-addon-api/package.json'));
  run('cmake', [
    '-S', path.join(paths.root, 'bench', 'native'),
    '-B', paths.nativeDir,
    '-DCMAKE_BUILD_TYPE=Release',
    `-DNODE_API_HEADERS_DIR=${headers}`,
    `-DNODE_ADDON_API_DIR=${addonApi}`,
  ]);
  run('cmake', ['--build', paths.nativeDir, '--parallel', String(Math.max(2, os.availableParallelism()))]);
}

module.exports = { buildAll };
