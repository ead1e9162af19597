#!/usr/bin/env node
// The reference library's two dependencies for 64-bit Windows, libjpeg-turbo
// and libyuv, built as static libraries with mingw-w64 from Debian's own
// source packages (apt-get source, which checks them against the suite's
// signed index). Built once into a cache outside the checkout; a build whose
// stamp is in place is used as it is, without asking apt.
//
//   node scripts/win-deps.js      builds what is missing, prints the folder
//   KQMEDIA_DEPS_CACHE            the cache (~/.cache/kqmedia-deps)
//
// The folder holds include/ (turbojpeg.h, libyuv.h, libyuv/) and lib/
// (libturbojpeg.a, libyuv.a).
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, buildJobs } = require('./common');

const toolchain = path.join(root, 'cmake', 'mingw-w64.cmake');

// The versions that Debian bookworm ships; a suite that offers others stops
// the build rather than giving a library built from something else.
const PACKAGES = [
  {
    name: 'libjpeg-turbo',
    upstream: '2.1.5',
    target: 'turbojpeg-static',
    // Only the static TurboJPEG library: no shared ones, no Java, and the
    // SIMD code assembled with NASM, required so that a missing NASM fails
    // instead of giving a slower library quietly.
    cmake: ['-DENABLE_SHARED=OFF', '-DENABLE_STATIC=ON', '-DWITH_TURBOJPEG=ON', '-DWITH_JAVA=OFF',
      '-DWITH_SIMD=ON', '-DREQUIRE_SIMD=ON', '-DCMAKE_ASM_NASM_COMPILER=nasm'],
    install(src, build, prefix) {
      copy(path.join(src, 'turbojpeg.h'), path.join(prefix, 'include', 'turbojpeg.h'));
      copy(path.join(build, 'libturbojpeg.a'), path.join(prefix, 'lib', 'libturbojpeg.a'));
    },
  },
  {
    name: 'libyuv',
    upstream: '0.0~git20230123',
    target: 'yuv',
    // Without libjpeg found, libyuv leaves its MJPEG code out, which the
    // reference library does not use.
    cmake: ['-DTEST=OFF', '-DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON'],
    install(src, build, prefix) {
      copy(path.join(src, 'include', 'libyuv.h'), path.join(prefix, 'include', 'libyuv.h'));
      fs.cpSync(path.join(src, 'include', 'libyuv'), path.join(prefix, 'include', 'libyuv'), { recursive: true });
      copy(path.join(build, 'libyuv.a'), path.join(prefix, 'lib', 'libyuv.a'));
    },
  },
];

function cacheRoot() {
  return path.resolve(process.env.KQMEDIA_DEPS_CACHE || path.join(os.homedir(), '.cache', 'kqmedia-deps'));
}

// One folder per target and set of versions, so that a change of either
// builds afresh beside the old one.
function prefixDir() {
  const key = PACKAGES.map((p) => `${p.name}-${p.upstream}`).join('_');
  return path.join(cacheRoot(), `x86_64-w64-mingw32_${key}`);
}

function copy(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

function run(command, args, cwd) {
  const r = spawnSync(command, args, { cwd, stdio: 'inherit' });
  if (r.error) throw new Error(`${command} could not run: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${command} ${args.slice(0, 3).join(' ')} failed (exit ${r.status})`);
}

// The folder that apt-get source unpacked for a package, checked against
// the version wanted. Debian names it <name>-<upstream version>.
function unpacked(dir, pkg) {
  const folder = fs.readdirSync(dir).find((f) => f.startsWith(`${pkg.name}-`)
    && fs.statSync(path.join(dir, f)).isDirectory());
  if (!folder) throw new Error(`apt-get source unpacked no folder for ${pkg.name}`);
  if (!folder.slice(pkg.name.length + 1).startsWith(pkg.upstream)) {
    throw new Error(`apt offers ${folder}, not ${pkg.name} ${pkg.upstream}`);
  }
  return path.join(dir, folder);
}

function buildPackage(pkg, work, prefix) {
  const src = unpacked(work, pkg);
  const build = path.join(work, `build-${pkg.name}`);
  run('cmake', ['-S', src, '-B', build, `-DCMAKE_TOOLCHAIN_FILE=${toolchain}`, '-DCMAKE_BUILD_TYPE=Release',
    // Nothing is installed, but libjpeg-turbo wants a full path here on
    // Windows (its default is c:/...).
    `-DCMAKE_INSTALL_PREFIX=${prefix.replace(/\\/g, '/')}`, '-Wno-dev', ...pkg.cmake], work);
  run('cmake', ['--build', build, '--target', pkg.target, '--parallel', buildJobs()], work);
  pkg.install(src, build, prefix);
}

// Returns the folder of the built libraries, building them first if needed.
function ensureWinDeps() {
  const prefix = prefixDir();
  const stamp = path.join(prefix, 'built.json');
  if (fs.existsSync(stamp)) return prefix;
  fs.mkdirSync(cacheRoot(), { recursive: true });
  const work = fs.mkdtempSync(path.join(cacheRoot(), '.work-'));
  const staging = path.join(work, 'prefix');
  const started = Date.now();
  try {
    // apt-get source unpacks with dpkg-source, Debian's patches applied.
    try {
      run('apt-get', ['source', '-q', ...PACKAGES.map((p) => p.name)], work);
    } catch (e) {
      throw new Error(`${e.message}: apt needs a deb-src entry for the system's suite and dpkg-dev `
        + '(bash scripts/setup.sh adds both)');
    }
    for (const pkg of PACKAGES) buildPackage(pkg, work, staging);
    const seconds = (Date.now() - started) / 1000;
    fs.writeFileSync(path.join(staging, 'built.json'), `${JSON.stringify({
      packages: PACKAGES.map((p) => path.basename(unpacked(work, p))),
      seconds,
    }, null, 2)}\n`);
    fs.rmSync(prefix, { recursive: true, force: true });
    fs.renameSync(staging, prefix);
    console.log(`win-deps: built in ${seconds.toFixed(1)} s into ${prefix}`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  return prefix;
}

// The CMake arguments that point the reference library at the built ones.
function winDepsCmakeArgs(prefix) {
  const p = (...parts) => path.join(prefix, ...parts).replace(/\\/g, '/');
  return [
    `-DKQREF_TURBOJPEG_INCLUDE=${p('include')}`,
    `-DKQREF_TURBOJPEG_LIB=${p('lib', 'libturbojpeg.a')}`,
    `-DKQREF_YUV_INCLUDE=${p('include')}`,
    `-DKQREF_YUV_LIB=${p('lib', 'libyuv.a')}`,
  ];
}

if (require.main === module) {
  try {
    console.log(ensureWinDeps());
  } catch (e) {
    console.error(`win-deps: ${e.message}`);
    process.exit(1);
  }
}
module.exports = { ensureWinDeps, winDepsCmakeArgs, prefixDir };
