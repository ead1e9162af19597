'use strict';
// Finds and loads the addon's binary. In order:
//   1. the platform package that fits this process (@kqmedia/<platform>),
//      which the package manager installed as an optional dependency;
//   2. a build from source in this package's own folder (build/Release/),
//      and on Windows then the cross build of `npm run build:win`
//      (build-win/Release/), where a checkout has one;
// otherwise one Error that says what was found, what exists and how to build.
const fs = require('node:fs');
const path = require('node:path');

// The platform packages, by process.platform, process.arch and C library
// (null where the platform has only one). Each holds one Node-API 8 binary.
const PACKAGES = [
  { name: '@kqmedia/win32-x64', platform: 'win32', arch: 'x64', libc: null },
  { name: '@kqmedia/linux-x64-gnu', platform: 'linux', arch: 'x64', libc: 'glibc' },
  { name: '@kqmedia/linux-arm64-gnu', platform: 'linux', arch: 'arm64', libc: 'glibc' },
];
const BINARY = 'kqmedia.node';
const BUILD_COMMAND = 'npx kqmedia-build';

// The C library of this Linux process: "glibc", "musl" or "unknown". Node.js
// reports the glibc it runs on; a musl process maps the musl loader.
function detectLibc(report = process.report) {
  try {
    if (report && typeof report.getReport === 'function') {
      // The network part of a report can take seconds to gather; leave it out.
      const excluded = report.excludeNetwork;
      if (excluded === false) report.excludeNetwork = true;
      let r;
      try {
        r = report.getReport();
      } finally {
        if (excluded === false) report.excludeNetwork = false;
      }
      if (r && r.header && r.header.glibcVersionRuntime) return 'glibc';
      if (r && Array.isArray(r.sharedObjects) && r.sharedObjects.some((f) => /(ld|libc)[.-]musl/.test(f))) {
        return 'musl';
      }
      if (r && r.header) return 'unknown';
    }
  } catch {
    // fall through to the loader's own text
  }
  try {
    const ldd = fs.readFileSync('/usr/bin/ldd', 'latin1');
    if (ldd.includes('musl')) return 'musl';
    if (/GNU C Library|GLIBC/.test(ldd)) return 'glibc';
  } catch {
    // no ldd to read
  }
  return 'unknown';
}

function currentHost() {
  return {
    platform: process.platform,
    arch: process.arch,
    libc: process.platform === 'linux' ? detectLibc() : null,
  };
}

function describe(host) {
  return `${host.platform}-${host.arch}${host.libc ? ` (C library: ${host.libc})` : ''}`;
}

function packageFor(host) {
  return PACKAGES.find((p) => p.platform === host.platform && p.arch === host.arch && p.libc === host.libc);
}

// The binary of the platform package, when it is installed where this
// package can require it.
function platformBinary(name, root) {
  try {
    return path.join(path.dirname(require.resolve(`${name}/package.json`, { paths: [root] })), BINARY);
  } catch {
    return null;
  }
}

// The candidates for this host, in order, each { file, source } or
// { file: null, source, reason } when there is nothing to load.
function candidates(root, host) {
  const list = [];
  const pkg = packageFor(host);
  if (pkg) {
    const file = platformBinary(pkg.name, root);
    list.push(file ? { file, source: pkg.name } : { file: null, source: pkg.name, reason: 'not installed' });
  }
  const built = path.join(root, 'build', 'Release', BINARY);
  list.push(fs.existsSync(built) ? { file: built, source: 'source build' }
    : { file: null, source: 'source build', reason: `none in ${path.dirname(built)}` });
  const cross = path.join(root, 'build-win', 'Release', BINARY);
  if (host.platform === 'win32' && fs.existsSync(cross)) list.push({ file: cross, source: 'cross build' });
  return list;
}

function failure(root, host, tried) {
  const pkg = packageFor(host);
  const lines = [
    `kqmedia: no binary loads on ${describe(host)}.`,
    pkg ? `Its platform package is ${pkg.name}.`
      : `No prebuilt package fits this platform${host.libc === 'musl' ? ' (none is built for musl)' : ''}.`,
    `Prebuilt packages exist for: ${PACKAGES.map((p) => `${p.name} (${p.platform}-${p.arch}${p.libc ? ` ${p.libc}` : ''})`).join(', ')}.`,
    'Tried:',
    ...tried.map((t) => `  ${t.source}${t.file ? ` (${t.file})` : ''}: ${t.reason}`),
    `To build from source (needs CMake 3.18+ and a C++17 compiler), run in your project: ${BUILD_COMMAND}`,
    `  (the same as: node "${path.join(root, 'scripts', 'build.js')}")`,
  ];
  if (pkg) {
    lines.push(`Or install the prebuilt one: reinstall without skipping optional dependencies (${pkg.name}).`);
  }
  const error = new Error(lines.join('\n'));
  error.code = 'KQMEDIA_NO_BINARY';
  return error;
}

// The first candidate that loads; throws the one Error otherwise. `host`
// stands in for this process's platform, architecture and C library.
function load(root, host = currentHost()) {
  const tried = [];
  for (const c of candidates(root, host)) {
    if (!c.file) {
      tried.push(c);
      continue;
    }
    try {
      return require(c.file);
    } catch (error) {
      tried.push({ ...c, reason: `does not load: ${String(error && error.message).split('\n')[0]}` });
    }
  }
  throw failure(root, host, tried);
}

// The file that load() would take first, without loading it; null if none.
function locate(root, host = currentHost()) {
  const found = candidates(root, host).find((c) => c.file);
  return found ? found.file : null;
}

module.exports = { PACKAGES, BINARY, BUILD_COMMAND, detectLibc, currentHost, packageFor, load, locate };
