#!/usr/bin/env node
// Checks the packages as a release ships them (scripts/release.js):
//   1. a plain `npm pack` of the checkout stops with a message that names the
//      release command (its package.json names no platform package);
//   2. the release's kqmedia tarball holds what a source build needs and
//      nothing of tests, benchmarks, build output or binaries; its manifest
//      has no install script and no dependency, the header packages as
//      optional peers, and each platform package as an exact optional
//      dependency; each platform tarball holds its binary, with os, cpu and
//      (Linux) libc; so for @kqmedia/reference and its platform packages,
//      each of which holds its one library;
//   3. installed into an empty project without its platform package, with the
//      header packages, `npx kqmedia-build` builds the addon alone (no test/,
//      no stand-in) and require('kqmedia') gives the twenty functions from it;
//      with cmake and the compilers replaced by failing stubs, the build stops.
// The install of the platform packages by name, without a compiler, is
// test:registry's. Prints the tarballs' sizes and file counts. Linux only (the
// stubs are shell scripts). KQMEDIA_KEEP_PACK=1 keeps the work folder.
//   node scripts/test-pack.js [--release FOLDER]
//     FOLDER   the tarballs of `npm run release` (else made here)
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kqmedia-pack-'));
const { FUNCTIONS: NAMES } = require('../src/contract');
const { TARGETS } = require('./prebuild');
const binding = require('../binding');
const { parseCommandLine } = require('./common');
const { cleanEnvironment, emptyProject, toolStubs, probeResult } = require('./install-kit');
// Everything a packed file may be; anything else (tests, benchmarks, examples,
// build output, other scripts) fails the check.
const ALLOWED = [
  /^package\.json$/, /^README\.md$/, /^LICENSE(\.\w+)?$/i, /^index\.m?js$/, /^index\.d\.m?ts$/, /^binding\.js$/,
  /^CMakeLists\.txt$/, /^cmake\/[^/]+$/, /^src\/.+\.(cc|h)$/, /^src\/contract\.js$/, /^scripts\/(build|common)\.js$/,
  /^docs\/api\.md$/, /^docs\/session\.md$/, /^lib\/session\/[a-z-]+\.(js|d\.ts)$/,
];
const REQUIRED = ['package.json', 'README.md', 'index.js', 'index.mjs', 'index.d.ts', 'index.d.mts',
  'binding.js', 'CMakeLists.txt', 'cmake/addon.map', 'cmake/glibc_floor.cc', 'scripts/build.js',
  'scripts/common.js', 'docs/api.md', 'docs/session.md', 'lib/session/index.js', 'lib/session/index.d.ts'];

// The install must not see this checkout's build settings.
const cleanEnv = cleanEnvironment();
// The probes that run in the project, as its own files.
const PROBES = path.join(root, 'test', 'scenarios', 'pack');

function step(text) {
  console.log(`\n--- ${text}`);
}

function npm(args, cwd, env = cleanEnv) {
  const r = spawnSync('npm', args, { cwd, env, encoding: 'utf8', maxBuffer: 64 << 20 });
  return { ok: r.status === 0, stdout: r.stdout || '', stderr: r.stderr || '', status: r.status };
}

function walk(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? walk(full, base) : [path.relative(base, full).split(path.sep).join('/')];
  });
}

// A fresh project with the tarball and the header packages installed, and no
// platform package (none is published where this looks).
function install(tarball, name) {
  const app = emptyProject(work, name);
  const headers = ['node-addon-api', 'node-api-headers'].map((n) => path.join(root, 'node_modules', n));
  const r = npm(['install', '--no-audit', '--no-fund', '--omit=optional', '--install-links', tarball, ...headers], app);
  return { app, pkg: path.join(app, 'node_modules', 'kqmedia'), ...r };
}

// What require('kqmedia') gives in the project, and which binary it loaded.
// Runs the probe `name` of test/scenarios/pack/ as a file of the project.
function probe(app, name) {
  const file = path.join(app, name);
  fs.copyFileSync(path.join(PROBES, name), file);
  return spawnSync(process.execPath, [file], { cwd: app, env: cleanEnv, encoding: 'utf8' });
}

function load(app) {
  const r = probe(app, 'load.js');
  assert.equal(r.status, 0, `require('kqmedia') failed:\n${r.stderr}`);
  assert.deepEqual(r.stdout.split('\n').slice(0, 2), ['wrapper init enter', 'wrapper init end']);
  const result = probeResult(r.stdout);
  assert.deepEqual(result.names, NAMES, 'exports are the functions of src/functions.h in order');
  assert.ok(result.functions, 'each export is a function named as its key');
  assert.deepEqual([result.done, result.raw, result.jpg], [0, 0, '']);
  assert.ok(result.session, "require('kqmedia/session') gives the object layer");
  // The ES module entry: the same object as default, and the functions by name.
  const esm = probe(app, 'load.mjs');
  assert.equal(esm.status, 0, `import from 'kqmedia' failed:\n${esm.stderr}`);
  assert.deepEqual(probeResult(esm.stdout), { same: true, done: 0 });
  return result;
}

function tarballFiles(tarball) {
  return execFileSync('tar', ['-tzf', tarball], { encoding: 'utf8' }).split('\n').filter(Boolean)
    .map((f) => f.replace(/^package\//, '')).sort();
}

function manifestOf(tarball) {
  return JSON.parse(execFileSync('tar', ['-xzOf', tarball, 'package/package.json'], { encoding: 'utf8' }));
}

// @kqmedia/reference: its JavaScript and types, no script, each package of
// its list as an exact optional dependency; each of those holds its library
// alone, with os, cpu and (Linux) libc.
function checkReference(out, pkg, report) {
  const { PACKAGES } = require('../media/package');
  const tarball = path.join(out, `kqmedia-reference-${pkg.version}.tgz`);
  assert.deepEqual(tarballFiles(tarball),
    ['README.md', 'index.d.mts', 'index.d.ts', 'index.js', 'index.mjs', 'package.json']);
  const m = manifestOf(tarball);
  assert.equal(m.scripts, undefined, 'the reference package has no scripts');
  assert.equal(m.dependencies, undefined, 'the reference package has no runtime dependency');
  assert.deepEqual(m.optionalDependencies, Object.fromEntries(PACKAGES.map((p) => [p.name, pkg.version])));
  report.reference = { tarball: path.basename(tarball), size: fs.statSync(tarball).size, platforms: {} };
  for (const p of PACKAGES) {
    const file = path.join(out, `${p.name.slice(1).replace('/', '-')}-${pkg.version}.tgz`);
    assert.deepEqual(tarballFiles(file), [p.file, 'package.json'], `${file} holds its library`);
    const pm = manifestOf(file);
    assert.deepEqual({ name: pm.name, version: pm.version, os: pm.os, cpu: pm.cpu, libc: pm.libc, scripts: pm.scripts },
      { name: p.name, version: pkg.version, os: [p.platform], cpu: [p.arch], libc: p.libc ? [p.libc] : undefined,
        scripts: undefined });
    report.reference.platforms[p.name] = { tarball: path.basename(file), size: fs.statSync(file).size };
  }
}

function main() {
  assert.equal(process.platform, 'linux', 'this check runs on Linux');
  const report = {};
  const pkg = require('../package.json');

  step('a plain npm pack of the checkout stops');
  const plain = npm(['pack', '--dry-run'], root);
  assert.ok(!plain.ok, 'npm pack of the checkout must stop');
  assert.match(plain.stderr, /npm run release/);

  const { values } = parseCommandLine({ release: { type: 'string' } }, 'node scripts/test-pack.js [--release FOLDER]');
  let out = values.release && path.resolve(values.release);
  if (out) {
    step(`the release's tarballs in ${out}`);
  } else {
    step('npm run release: the tarballs');
    out = path.join(work, 'release');
    const released = spawnSync(process.execPath, [path.join(__dirname, 'release.js'), '--out', out],
      { stdio: 'inherit', env: { ...cleanEnv, KQMEDIA_PREBUILD_DIR: path.join(work, 'prebuild-build') } });
    assert.equal(released.status, 0, 'scripts/release.js failed');
  }
  const mainTarball = path.join(out, `kqmedia-${pkg.version}.tgz`);
  const files = tarballFiles(mainTarball);
  const stray = files.filter((f) => !ALLOWED.some((re) => re.test(f)));
  assert.deepEqual(stray, [], 'files that do not belong in the package');
  const sources = walk(path.join(root, 'src')).map((f) => `src/${f}`);
  const missing = [...REQUIRED, ...sources].filter((f) => !files.includes(f));
  assert.deepEqual(missing, [], 'files a source build needs');
  const manifest = manifestOf(mainTarball);
  assert.equal(manifest.scripts, undefined, 'no scripts, so no install script');
  assert.equal(manifest.dependencies, undefined, 'no runtime dependency');
  assert.deepEqual(manifest.optionalDependencies,
    Object.fromEntries(binding.PACKAGES.map((p) => [p.name, pkg.version])));
  assert.deepEqual(Object.keys(manifest.peerDependenciesMeta).filter((n) => manifest.peerDependenciesMeta[n].optional),
    ['node-addon-api', 'node-api-headers']);
  assert.equal(manifest.bin['kqmedia-build'], 'scripts/build.js');
  report.main = { tarball: path.basename(mainTarball), size: fs.statSync(mainTarball).size, fileCount: files.length };
  report.platforms = {};
  for (const [name, target] of Object.entries(TARGETS)) {
    const p = binding.PACKAGES.find((x) => x.name === target.package);
    const tarball = path.join(out, `${target.package.slice(1).replace('/', '-')}-${pkg.version}.tgz`);
    assert.deepEqual(tarballFiles(tarball), [binding.BINARY, 'package.json'], `${tarball} holds its binary`);
    const m = manifestOf(tarball);
    assert.deepEqual({ name: m.name, version: m.version, os: m.os, cpu: m.cpu, libc: m.libc, scripts: m.scripts },
      { name: p.name, version: pkg.version, os: [p.platform], cpu: [p.arch], libc: p.libc ? [p.libc] : undefined,
        scripts: undefined });
    report.platforms[name] = { tarball: path.basename(tarball), size: fs.statSync(tarball).size };
  }
  checkReference(out, pkg, report);
  console.log(JSON.stringify(report));

  step('install without a platform package, then npx kqmedia-build');
  const fromSource = install(mainTarball, 'app-source');
  assert.ok(fromSource.ok, `install failed:\n${fromSource.stdout}\n${fromSource.stderr}`);
  assert.ok(!fs.existsSync(path.join(fromSource.pkg, 'test')), 'the package has no test/');
  assert.ok(!fs.existsSync(path.join(fromSource.pkg, 'build')), 'the install built nothing');
  const stubs = toolStubs(work, 'source');
  const blocked = spawnSync('npx', ['kqmedia-build'], { cwd: fromSource.app, env: stubs.env(cleanEnv),
    encoding: 'utf8' });
  assert.notEqual(blocked.status, 0, 'a source build without build tools must fail');
  assert.ok(stubs.calls().includes('cmake'), 'the source build reached for cmake');
  assert.doesNotMatch(blocked.stderr, /^\s+at /m, 'no stack');
  const built = spawnSync('npx', ['kqmedia-build'], { cwd: fromSource.app, env: cleanEnv, stdio: 'inherit' });
  assert.equal(built.status, 0, 'npx kqmedia-build failed');
  assert.ok(!fs.existsSync(path.join(fromSource.pkg, 'build', 'medialib')), 'the build made no stand-in library');
  assert.match(fs.readFileSync(path.join(fromSource.pkg, 'build', 'CMakeCache.txt'), 'utf8'),
    /^KQ_BUILD_TESTS:BOOL=OFF$/m);
  const loadedSource = load(fromSource.app);
  assert.equal(loadedSource.file, path.join(fromSource.pkg, 'build', 'Release', 'kqmedia.node'));
  console.log(`built and loaded ${path.relative(work, loadedSource.file)}`);

  console.log(`\npack check passed: ${JSON.stringify(report)}`);
  if (process.env.KQMEDIA_KEEP_PACK === '1') console.log(`work folder: ${work}`);
  else fs.rmSync(work, { recursive: true, force: true });
}

try {
  main();
} catch (error) {
  console.error(`\npack check FAILED: ${error.message}\nwork folder kept: ${work}`);
  process.exit(1);
}
