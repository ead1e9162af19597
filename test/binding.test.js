'use strict';
// The loader (binding.js): which binary it takes, in which order, and the one
// error that a process with none gets; and the source-build command's
// messages when a tool or the header packages are missing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, tempDir, host } = require('./helpers');
const binding = require('../binding');

const NAMES = binding.PACKAGES.map((p) => p.name);

// A package folder with, as asked, an installed platform package and a
// build, each holding `content` as its binary.
function packageRoot({ platformPackage, build, content = 'not a binary' } = {}) {
  const dir = tempDir();
  if (platformPackage) {
    const folder = path.join(dir, 'node_modules', ...platformPackage.split('/'));
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'package.json'), JSON.stringify({ name: platformPackage }));
    fs.writeFileSync(path.join(folder, binding.BINARY), content);
  }
  if (build) {
    fs.mkdirSync(path.join(dir, 'build', 'Release'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'build', 'Release', binding.BINARY), content);
  }
  return dir;
}

function failureOf(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  assert.fail('expected the loader to throw');
}

test('a platform without a package gets one error: what was found, what exists, how to build', () => {
  const cases = [
    { host: { platform: 'linux', arch: 'riscv64', libc: 'glibc' }, found: 'linux-riscv64 (C library: glibc)' },
    { host: { platform: 'linux', arch: 'x64', libc: 'musl' }, found: 'linux-x64 (C library: musl)',
      also: '(none is built for musl)' },
    { host: { platform: 'darwin', arch: 'arm64', libc: null }, found: 'darwin-arm64.' },
  ];
  for (const c of cases) {
    const dir = packageRoot();
    const error = failureOf(() => binding.load(dir, c.host));
    assert.equal(error.code, 'KQMEDIA_NO_BINARY');
    for (const text of [`no binary loads on ${c.found}`, 'No prebuilt package fits this platform', ...NAMES,
      binding.BUILD_COMMAND, path.join(dir, 'scripts', 'build.js'), c.also].filter(Boolean)) {
      assert.ok(error.message.includes(text), `${JSON.stringify(c.host)}: "${text}" in\n${error.message}`);
    }
    assert.equal(binding.locate(dir, c.host), null);
  }
});

test('where a package fits but is not installed, the error names it', () => {
  const error = failureOf(() => binding.load(packageRoot(), { platform: 'linux', arch: 'arm64', libc: 'glibc' }));
  assert.match(error.message, /Its platform package is @kqmedia\/linux-arm64-gnu\./);
  assert.match(error.message, /^ {2}@kqmedia\/linux-arm64-gnu: not installed$/m);
  assert.match(error.message, /reinstall without skipping optional dependencies/);
});

test('the platform package comes before a build, and a binary that does not load gives its reason', () => {
  const linux = { platform: 'linux', arch: 'x64', libc: 'glibc' };
  const dir = packageRoot({ platformPackage: '@kqmedia/linux-x64-gnu', build: true });
  const packaged = path.join(dir, 'node_modules', '@kqmedia', 'linux-x64-gnu', binding.BINARY);
  assert.equal(fs.realpathSync(binding.locate(dir, linux)), fs.realpathSync(packaged));
  const error = failureOf(() => binding.load(dir, linux));
  const lines = error.message.split('\n');
  const platformLine = lines.findIndex((l) => l.startsWith('  @kqmedia/linux-x64-gnu ('));
  const buildLine = lines.findIndex((l) => l.startsWith('  source build ('));
  assert.ok(platformLine > 0 && buildLine > platformLine, error.message);
  for (const i of [platformLine, buildLine]) assert.match(lines[i], /: does not load: \S/);

  const onlyBuild = packageRoot({ build: true });
  assert.equal(binding.locate(onlyBuild, linux), path.join(onlyBuild, 'build', 'Release', binding.BINARY));
});

test('the C library is read from the process report', () => {
  const report = (r) => ({ getReport: () => r });
  const cases = [
    [{ header: { glibcVersionRuntime: '2.36' }, sharedObjects: ['/lib/x86_64-linux-gnu/libc.so.6'] }, 'glibc'],
    [{ header: {}, sharedObjects: ['/lib/ld-musl-x86_64.so.1'] }, 'musl'],
    [{ header: {}, sharedObjects: ['/usr/lib/libc.musl-aarch64.so.1'] }, 'musl'],
    [{ header: {}, sharedObjects: [] }, 'unknown'],
  ];
  for (const [r, libc] of cases) assert.equal(binding.detectLibc(report(r)), libc, JSON.stringify(r));
});

// The source-build command, run with only some tools on PATH.
const skipBuild = process.platform !== 'linux' || host !== 'node'
  ? 'runs scripts/build.js with a PATH of its own under Node.js on Linux' : false;

test('the source-build command names what is missing instead of failing with a stack', { skip: skipBuild }, () => {
  const which = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).stdout.trim();
  const cases = [
    { tools: [], says: /CMake is missing: .*3\.18 or later[\s\S]*apt-get install cmake/ },
    { tools: ['cmake'], says: /no C\+\+ compiler or no make found[\s\S]*apt-get install g\+\+ make/ },
  ];
  for (const c of cases) {
    const bin = tempDir();
    for (const tool of c.tools) fs.symlinkSync(which(tool), path.join(bin, tool));
    const r = spawnSync(process.execPath, [path.join(root, 'scripts', 'build.js')], {
      encoding: 'utf8', env: { PATH: bin, KQMEDIA_BUILD_DIR: path.join(tempDir(), 'build') },
    });
    assert.equal(r.status, 1, r.stderr);
    assert.match(r.stderr, c.says);
    assert.doesNotMatch(r.stderr, /^\s+at /m, 'no stack');
  }
});
