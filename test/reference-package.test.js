'use strict';
// @kqmedia/reference (media/package/) as a project installs it: libPath from
// CommonJS and from an ES module, and the one error where no library fits or
// its platform package is missing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, tempDir } = require('./helpers');
const { PACKAGES, ERROR_CODE } = require('../media/package');

const simulateHost = path.join(root, 'test', 'scenarios', 'registry', 'simulate-host.js');
const readLibPathFile = path.join(root, 'test', 'scenarios', 'registry', 'read-lib-path.cjs');
const SERVED = PACKAGES.map((p) => `${p.platform}-${p.arch}${p.libc ? ` ${p.libc}` : ''}`);
const hostPackage = PACKAGES.find((p) => p.platform === process.platform && p.arch === process.arch);

// A project with @kqmedia/reference installed and, when asked, every
// platform package of its list (each with a stand-in file for its library).
function project({ platformPackages }) {
  const app = tempDir();
  // Deno resolves a bare import only for a dependency its package.json names.
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ dependencies: { '@kqmedia/reference': '*' } }));
  const modules = path.join(app, 'node_modules', '@kqmedia');
  fs.cpSync(path.join(root, 'media', 'package'), path.join(modules, 'reference'), { recursive: true });
  fs.writeFileSync(path.join(modules, 'reference', 'package.json'), JSON.stringify({
    name: '@kqmedia/reference', main: 'index.js',
    exports: { '.': { import: './index.mjs', require: './index.js' } },
  }));
  for (const p of platformPackages ? PACKAGES : []) {
    const folder = path.join(modules, p.name.split('/')[1]);
    fs.mkdirSync(folder);
    fs.writeFileSync(path.join(folder, 'package.json'), JSON.stringify({ name: p.name }));
    fs.writeFileSync(path.join(folder, p.file), 'a library');
  }
  return app;
}

// Reads libPath in a child in `app`, from CommonJS or an ES module, as the
// simulated platform; its path, or the error's fields. The child's file is
// copied into the project, so that the package resolves from there on every
// host.
function readLibPath(app, { esm, env = {} }) {
  const reader = path.join(app, path.basename(readLibPathFile));
  fs.copyFileSync(readLibPathFile, reader);
  const r = spawnSync(process.execPath, [reader, esm ? 'import' : 'require'],
    { cwd: app, env: { ...process.env, KQ_SIMULATE_HOST: simulateHost, ...env }, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

for (const esm of [false, true]) {
  const how = esm ? 'import' : 'require';
  test(`${how}: libPath is the absolute path of the platform package's library`, { skip: !hostPackage && 'no package for this platform' }, () => {
    const app = project({ platformPackages: true });
    const { libPath } = readLibPath(app, { esm });
    const expected = path.join(app, 'node_modules', ...hostPackage.name.split('/'), hostPackage.file);
    assert.equal(fs.realpathSync(libPath), fs.realpathSync(expected));
    assert.ok(path.isAbsolute(libPath));
  });

  test(`${how}: where no library fits or its package is missing, one Error says what was found and what is served`, () => {
    const cases = [
      { platformPackages: true, env: { KQ_SIMULATE_ARCH: 'riscv64' }, platform: new RegExp(`^${process.platform}-riscv64`),
        reason: 'no package fits this platform' },
      ...(process.platform === 'linux' ? [{ platformPackages: true, env: { KQ_SIMULATE_LIBC: 'musl' },
        platform: /\(C library: musl\)$/, reason: 'no package fits this platform' }] : []),
      ...(hostPackage ? [{ platformPackages: false, env: {}, platform: new RegExp(`^${process.platform}-${process.arch}`),
        reason: `its package ${hostPackage.name} is not installed` }] : []),
    ];
    for (const c of cases) {
      const got = readLibPath(project(c), { esm, env: c.env });
      assert.equal(got.code, ERROR_CODE, JSON.stringify(got));
      assert.match(got.platform, c.platform);
      assert.deepEqual(got.served, SERVED);
      assert.ok(got.message.includes(got.platform) && got.message.includes(c.reason), got.message);
      for (const p of PACKAGES) assert.ok(got.message.includes(p.name), `the message names ${p.name}`);
    }
  });
}
