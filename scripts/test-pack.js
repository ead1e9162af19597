#!/usr/bin/env node
// Checks the package as npm ships it:
//   1. `npm pack` holds what a source build needs and nothing of tests,
//      benchmarks or build output;
//   2. installed into an empty project (only the npm registry reachable), the
//      tarball builds the addon from source, without test/, and
//      require('kqmedia') gives the twenty functions;
//   3. a tarball holding the three prebuilds (scripts/prebuild.js) ships them
//      and nothing else new, and installs without compiling: cmake, make and
//      the compilers are replaced on PATH by stubs that fail and leave a mark,
//      and the same stubs do stop a source build.
// Prints the tarball's size and file count. Linux only (the stubs are shell
// scripts). KQMEDIA_KEEP_PACK=1 keeps the work folder.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kqmedia-pack-'));
const NAMES = require('../test/export-names');
const { TARGETS } = require('./prebuild');
// node-gyp-build's names: runtime, "napi", and on Linux the C library.
const PREBUILDS = Object.entries(TARGETS).map(([name, t]) => `prebuilds/${name}/${t.file}`).sort();
// Everything a packed file may be; anything else (tests, benchmarks, examples,
// build output, other scripts) fails the check.
const ALLOWED = [
  /^package\.json$/, /^README\.md$/, /^LICENSE(\.\w+)?$/i, /^index\.m?js$/, /^index\.d\.m?ts$/,
  /^CMakeLists\.txt$/, /^cmake\/[^/]+$/, /^src\/.+\.(cc|h)$/, /^scripts\/(build|install|common)\.js$/,
  /^docs\/api\.md$/, /^docs\/session\.md$/, /^lib\/session\/[a-z-]+\.(js|d\.ts)$/,
  /^prebuilds\/(linux-x64|linux-arm64)\/node\.napi\.glibc\.node$/,
  /^prebuilds\/win32-x64\/node\.napi\.node$/,
];
const REQUIRED = ['package.json', 'README.md', 'index.js', 'index.mjs', 'index.d.ts', 'index.d.mts',
  'CMakeLists.txt', 'cmake/addon.map', 'cmake/glibc_floor.cc', 'scripts/build.js', 'scripts/install.js',
  'scripts/common.js', 'docs/api.md', 'docs/session.md', 'lib/session/index.js', 'lib/session/index.d.ts'];

// The install must not see this checkout's build settings.
const cleanEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) =>
  !/^KQMEDIA_/.test(k) && !/^npm_/i.test(k)));

function step(text) {
  console.log(`\n--- ${text}`);
}

function npm(args, cwd, env = cleanEnv) {
  const r = spawnSync('npm', args, { cwd, env, encoding: 'utf8', maxBuffer: 64 << 20 });
  return { ok: r.status === 0, stdout: r.stdout || '', stderr: r.stderr || '', status: r.status };
}

// Each tarball in a folder of its own: they all have the same file name.
function pack(dir, name) {
  const dest = path.join(work, name);
  fs.mkdirSync(dest);
  const r = npm(['pack', '--json', '--pack-destination', dest], dir);
  assert.ok(r.ok, `npm pack failed in ${dir}:\n${r.stderr}`);
  const [info] = JSON.parse(r.stdout);
  return { ...info, tarball: path.join(dest, info.filename) };
}

function walk(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? walk(full, base) : [path.relative(base, full).split(path.sep).join('/')];
  });
}

function unpack(tarball, name) {
  const dest = path.join(work, name);
  fs.mkdirSync(dest);
  execFileSync('tar', ['-xzf', tarball, '-C', dest]);
  return path.join(dest, 'package');
}

// A fresh project with the tarball installed; the install's output is shown
// only when it fails.
function install(tarball, name, env = cleanEnv) {
  const app = path.join(work, name);
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'),
    JSON.stringify({ name: `kqmedia-${name}`, version: '1.0.0', private: true }));
  const r = npm(['install', '--no-audit', '--no-fund', '--ignore-scripts=false',
    '--foreground-scripts', tarball], app, env);
  return { app, pkg: path.join(app, 'node_modules', 'kqmedia'), ...r };
}

// What require('kqmedia') gives in the project, and which binary it loaded.
function load(app) {
  const probe = `
    const kq = require('kqmedia');
    const file = require('node-gyp-build').path(require('path').dirname(require.resolve('kqmedia')));
    const names = Object.keys(kq);
    const functions = names.every((n) => typeof kq[n] === 'function' && kq[n].name === n);
    // Without a context no instance can be made: the addon's own answers.
    const session = require('kqmedia/session');
    console.log('@@' + JSON.stringify({ names, functions, file,
      done: kq.contextDone(), raw: kq.mediaRawInit('c', () => {}), jpg: kq.mediaConfluenceGetJpg(0),
      session: typeof session.open === 'function' && typeof session.KqMediaError === 'function' }));`;
  const r = spawnSync(process.execPath, ['-e', probe], { cwd: app, env: cleanEnv, encoding: 'utf8' });
  assert.equal(r.status, 0, `require('kqmedia') failed:\n${r.stderr}`);
  const lines = r.stdout.split('\n');
  assert.deepEqual(lines.slice(0, 2), ['wrapper init enter', 'wrapper init end']);
  const result = JSON.parse(lines.find((l) => l.startsWith('@@')).slice(2));
  assert.deepEqual(result.names, NAMES, 'exports are the twenty functions in order');
  assert.ok(result.functions, 'each export is a function named as its key');
  assert.deepEqual([result.done, result.raw, result.jpg], [0, 0, '']);
  assert.ok(result.session, "require('kqmedia/session') gives the object layer");
  // The ES module entry: the same object as default, and the functions by name.
  const esm = spawnSync(process.execPath, ['--input-type=module', '-e', `
    import kq, { contextDone } from 'kqmedia';
    import { open } from 'kqmedia/session';
    import { createRequire } from 'node:module';
    const same = kq === createRequire(import.meta.url)('kqmedia') && contextDone === kq.contextDone &&
      typeof open === 'function';
    console.log('@@' + JSON.stringify({ same, done: contextDone() }));`],
  { cwd: app, env: cleanEnv, encoding: 'utf8' });
  assert.equal(esm.status, 0, `import from 'kqmedia' failed:\n${esm.stderr}`);
  assert.deepEqual(JSON.parse(esm.stdout.split('\n').find((l) => l.startsWith('@@')).slice(2)),
    { same: true, done: 0 });
  return result;
}

// Stubs for every build tool: each records its name and fails.
function toolStubs() {
  const dir = path.join(work, 'no-build-tools');
  const marks = path.join(work, 'build-tool-calls.txt');
  fs.mkdirSync(dir);
  for (const tool of ['cmake', 'make', 'ninja', 'c++', 'g++', 'gcc', 'cc', 'clang', 'clang++']) {
    fs.writeFileSync(path.join(dir, tool), `#!/bin/sh\necho ${tool} >> '${marks}'\nexit 127\n`,
      { mode: 0o755 });
  }
  return { env: { ...cleanEnv, PATH: `${dir}${path.delimiter}${process.env.PATH}` }, marks };
}

function marksOf(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

function main() {
  assert.equal(process.platform, 'linux', 'this check runs on Linux');
  const report = {};

  step('npm pack: what the tarball holds');
  const packed = pack(root, 'tarball-checkout');
  const files = packed.files.map((f) => f.path).sort();
  const stray = files.filter((f) => !ALLOWED.some((re) => re.test(f)));
  assert.deepEqual(stray, [], 'files that do not belong in the package');
  const sources = walk(path.join(root, 'src')).map((f) => `src/${f}`);
  const missing = [...REQUIRED, ...sources].filter((f) => !files.includes(f));
  assert.deepEqual(missing, [], 'files a source build needs');
  const repoPrebuilds = fs.existsSync(path.join(root, 'prebuilds'))
    ? walk(path.join(root, 'prebuilds')).filter((f) => f.endsWith('.node')).map((f) => `prebuilds/${f}`)
    : [];
  assert.deepEqual(files.filter((f) => f.startsWith('prebuilds/')), repoPrebuilds.sort(),
    'the prebuilds of the checkout, when there are any');
  Object.assign(report, { tarball: packed.filename, size: packed.size,
    unpackedSize: packed.unpackedSize, fileCount: packed.entryCount, prebuilds: repoPrebuilds });
  console.log(`${packed.filename}: ${packed.size} bytes, ${packed.entryCount} files` +
    ` (${packed.unpackedSize} bytes unpacked)${repoPrebuilds.length ? `, with ${repoPrebuilds}` : ''}`);

  // The same content without prebuilds, so that the install has to compile.
  const sourceDir = unpack(packed.tarball, 'source-package');
  fs.rmSync(path.join(sourceDir, 'prebuilds'), { recursive: true, force: true });
  const sourceTarball = pack(sourceDir, 'tarball-source').tarball;

  step('install from source into an empty project');
  const fromSource = install(sourceTarball, 'app-source');
  assert.ok(fromSource.ok, `install failed:\n${fromSource.stdout}\n${fromSource.stderr}`);
  assert.ok(!fs.existsSync(path.join(fromSource.pkg, 'test')), 'the package has no test/');
  assert.ok(fs.existsSync(path.join(fromSource.pkg, 'build', 'Release', 'kqmedia.node')),
    'the install built the addon');
  assert.ok(!fs.existsSync(path.join(fromSource.pkg, 'build', 'medialib')),
    'the install built no stand-in library');
  assert.match(fs.readFileSync(path.join(fromSource.pkg, 'build', 'CMakeCache.txt'), 'utf8'),
    /^KQ_BUILD_TESTS:BOOL=OFF$/m);
  const loadedSource = load(fromSource.app);
  assert.equal(loadedSource.file, path.join(fromSource.pkg, 'build', 'Release', 'kqmedia.node'));
  console.log(`built and loaded ${path.relative(work, loadedSource.file)}`);

  step('npm run prebuild into a copy of the package, then pack it');
  const prebuiltDir = unpack(sourceTarball, 'prebuilt-package');
  const prebuild = spawnSync(process.execPath, [path.join(__dirname, 'prebuild.js'), '--out', prebuiltDir],
    { stdio: 'inherit', env: { ...cleanEnv, KQMEDIA_PREBUILD_DIR: path.join(work, 'prebuild-build') } });
  assert.equal(prebuild.status, 0, 'scripts/prebuild.js failed');
  const prebuilt = pack(prebuiltDir, 'tarball-prebuilt');
  const prebuiltFiles = prebuilt.files.map((f) => f.path).sort();
  assert.deepEqual(prebuiltFiles.filter((f) => f.startsWith('prebuilds/')), PREBUILDS,
    'the three prebuilds, under the names node-gyp-build looks for');
  assert.deepEqual(prebuiltFiles.filter((f) => !files.includes(f) && !PREBUILDS.includes(f)), [],
    'nothing but the prebuilds is new in the tarball');
  const binary = `prebuilds/${process.platform}-${process.arch}/${TARGETS[`${process.platform}-${process.arch}`].file}`;
  report.withPrebuild = { size: prebuilt.size, fileCount: prebuilt.entryCount,
    binaries: Object.fromEntries(PREBUILDS.map((f) => [f, fs.statSync(path.join(prebuiltDir, f)).size])) };
  console.log(`${prebuilt.filename} with ${PREBUILDS.join(', ')}: ${prebuilt.size} bytes, ` +
    `${prebuilt.entryCount} files`);
  if (process.env.KQMEDIA_PACK_OUT) {
    // The install checks of the other platforms take this very tarball.
    fs.copyFileSync(prebuilt.tarball, process.env.KQMEDIA_PACK_OUT);
  }

  step('the build-tool stubs stop a source install');
  const stubs = toolStubs();
  const blocked = install(sourceTarball, 'app-blocked', stubs.env);
  assert.ok(!blocked.ok, 'a source install without build tools must fail');
  assert.ok(marksOf(stubs.marks).includes('cmake'), 'the source install reached for cmake');
  fs.rmSync(stubs.marks, { force: true });

  step('install with the prebuild, without build tools');
  const installStarted = Date.now();
  const fromPrebuild = install(prebuilt.tarball, 'app-prebuilt', stubs.env);
  report.installSeconds = (Date.now() - installStarted) / 1000;
  assert.ok(fromPrebuild.ok, `install failed:\n${fromPrebuild.stdout}\n${fromPrebuild.stderr}`);
  assert.deepEqual(marksOf(stubs.marks), [], 'no build tool was called');
  assert.ok(!fs.existsSync(path.join(fromPrebuild.pkg, 'build')), 'nothing was built');
  const loadedPrebuild = load(fromPrebuild.app);
  assert.equal(loadedPrebuild.file, path.join(fromPrebuild.pkg, binary));
  console.log(`loaded ${path.relative(work, loadedPrebuild.file)} without compiling ` +
    `(install: ${report.installSeconds.toFixed(1)} s)`);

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
