// The position-independent static archives that the reference media library
// links when it stands alone (KQREF_SELF_CONTAINED), where Debian's own will
// not do: its libturbojpeg.a keeps its thread-local error text in the
// executable's model, which a shared library cannot hold. So libturbojpeg.a
// is built here from Debian's source package of libjpeg-turbo (`apt-get
// source`, which needs a deb-src entry for the system's suite), for this
// machine or, with the toolchain file of cmake/, for arm64.
//
//   const { turbojpeg, arm64Yuv } = require('./static-deps');
//   turbojpeg('arm64', folder)  // { archive, include }: the .a and turbojpeg.h's folder
//   arm64Yuv(folder)            // the same for Debian's libyuv-dev:arm64
//
// For arm64, libyuv.a is Debian's own, from its package libyuv-dev:arm64,
// downloaded (`apt-get download`, the arm64 architecture added to dpkg) and
// unpacked into the build folder, not installed: an installed arm64 libc6,
// which that package pulls in, sits in /usr/lib/aarch64-linux-gnu where the
// cross toolchain's own loader finds it first under qemu, and a libc of
// another build than that loader hangs every arm64 process.
//
// The sources and packages are kept once in KQMEDIA_SOURCE_CACHE
// (~/.cache/kqmedia-src).
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, buildJobs } = require('./common');

const SOURCE_PACKAGE = 'libjpeg-turbo';
const TOOLCHAINS = { host: null, arm64: 'aarch64-linux-gnu.cmake' };

function sourceCache() {
  return path.resolve(process.env.KQMEDIA_SOURCE_CACHE || path.join(os.homedir(), '.cache', 'kqmedia-src'));
}

// The unpacked source package (Debian's patches applied), fetched once.
function sourceTree(name) {
  const cache = sourceCache();
  const marker = path.join(cache, `${name}.unpacked`);
  if (fs.existsSync(marker)) return fs.readFileSync(marker, 'utf8').trim();
  fs.mkdirSync(cache, { recursive: true });
  const work = fs.mkdtempSync(path.join(cache, `${name}-`));
  try {
    execFileSync('apt-get', ['source', '-q', name], { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
  } catch (error) {
    fs.rmSync(work, { recursive: true, force: true });
    throw new Error(`apt-get source ${name} failed (${error.message}); it needs dpkg-dev and a deb-src entry`);
  }
  const tree = fs.readdirSync(work).map((f) => path.join(work, f))
    .find((f) => fs.statSync(f).isDirectory() && fs.existsSync(path.join(f, 'CMakeLists.txt')));
  if (!tree) throw new Error(`apt-get source ${name} left no source tree in ${work}`);
  fs.writeFileSync(marker, `${tree}\n`);
  return tree;
}

function cmake(args) {
  execFileSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
}

// libturbojpeg.a for the kind of build ('host' or 'arm64'), built in
// `folder`/libjpeg-turbo unless it is there already.
function turbojpeg(kind, folder) {
  if (!(kind in TOOLCHAINS)) throw new Error(`no static libturbojpeg for a ${kind} build`);
  const dir = path.join(folder, 'libjpeg-turbo');
  const archive = path.join(dir, 'libturbojpeg.a');
  const include = path.join(dir, 'include');
  if (fs.existsSync(archive) && fs.existsSync(path.join(include, 'turbojpeg.h'))) return { archive, include };
  const source = sourceTree(SOURCE_PACKAGE);
  const toolchain = TOOLCHAINS[kind] ? [`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', TOOLCHAINS[kind])}`] : [];
  cmake(['-S', source, '-B', dir, ...toolchain, '-DCMAKE_BUILD_TYPE=Release', '-DENABLE_SHARED=OFF',
    '-DCMAKE_POSITION_INDEPENDENT_CODE=ON', '-DWITH_TURBOJPEG=ON', '-DWITH_JAVA=OFF', '-Wno-dev']);
  cmake(['--build', dir, '--target', 'turbojpeg-static', '--parallel', buildJobs()]);
  fs.mkdirSync(include, { recursive: true });
  fs.copyFileSync(path.join(source, 'turbojpeg.h'), path.join(include, 'turbojpeg.h'));
  return { archive, include };
}

// libyuv.a and its headers for arm64, from Debian's libyuv-dev:arm64,
// unpacked into `folder`/libyuv-arm64.
function arm64Yuv(folder) {
  const dir = path.join(folder, 'libyuv-arm64');
  const archive = path.join(dir, 'usr', 'lib', 'aarch64-linux-gnu', 'libyuv.a');
  const include = path.join(dir, 'usr', 'include');
  if (fs.existsSync(archive)) return { archive, include };
  const debs = path.join(sourceCache(), 'arm64-debs');
  fs.mkdirSync(debs, { recursive: true });
  const find = () => fs.readdirSync(debs).find((f) => /^libyuv-dev_.*_arm64\.deb$/.test(f));
  if (!find()) {
    try {
      execFileSync('apt-get', ['download', '-q', 'libyuv-dev:arm64'], { cwd: debs, stdio: ['ignore', 'ignore', 'inherit'] });
    } catch (error) {
      throw new Error(`apt-get download libyuv-dev:arm64 failed (${error.message}); ` +
        'it needs `dpkg --add-architecture arm64` and `apt-get update` (scripts/setup.sh)');
    }
  }
  fs.rmSync(dir, { recursive: true, force: true });
  execFileSync('dpkg-deb', ['-x', path.join(debs, find()), dir]);
  return { archive, include };
}

module.exports = { turbojpeg, arm64Yuv, sourceTree };
