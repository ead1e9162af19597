'use strict';
// The reference media library of kqmedia for this platform:
//
//   const { libPath } = require('@kqmedia/reference');
//   open({ libPath, contextText: { outputDir: 'out' } });
//
// Each platform's library comes in a package of its own, listed here and,
// from this list, as this package's exact optional dependencies; the package
// manager installs the one whose os, cpu and libc fit. Reading libPath gives
// the library's absolute path, or throws one Error that says what was found.
const fs = require('node:fs');
const path = require('node:path');

// The platform packages, by process.platform, process.arch and C library
// (null where the platform has only one). Each holds one library, `file`.
const PACKAGES = [
  { name: '@kqmedia/reference-win32-x64', platform: 'win32', arch: 'x64', libc: null, file: 'libkqmedia_ref.dll' },
  { name: '@kqmedia/reference-linux-x64-gnu', platform: 'linux', arch: 'x64', libc: 'glibc', file: 'libkqmedia_ref.so' },
  { name: '@kqmedia/reference-linux-arm64-gnu', platform: 'linux', arch: 'arm64', libc: 'glibc', file: 'libkqmedia_ref.so' },
];
const ERROR_CODE = 'KQMEDIA_NO_REFERENCE_LIBRARY';

// "glibc" when Node.js reports the glibc it runs on, "musl" where the musl
// loader is mapped or named by ldd, else "unknown". The network part of a
// report can take seconds to gather; it is left out.
function detectLibc(report = process.report) {
  try {
    const excluded = report.excludeNetwork;
    report.excludeNetwork = true;
    let r;
    try {
      r = report.getReport();
    } finally {
      report.excludeNetwork = excluded;
    }
    if (r.header && r.header.glibcVersionRuntime) return 'glibc';
    if ((r.sharedObjects || []).some((f) => /(ld|libc)[.-]musl/.test(f))) return 'musl';
  } catch {
    // no report here (another runtime); ldd tells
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

const describe = (host) => `${host.platform}-${host.arch}${host.libc ? ` (C library: ${host.libc})` : ''}`;

function packageFor(host) {
  return PACKAGES.find((p) => p.platform === host.platform && p.arch === host.arch && p.libc === host.libc);
}

function failure(host, reason) {
  const served = PACKAGES.map((p) => `${p.platform}-${p.arch}${p.libc ? ` ${p.libc}` : ''}`);
  const error = new Error([
    `@kqmedia/reference: no reference media library for ${describe(host)}: ${reason}.`,
    `It is built for: ${PACKAGES.map((p, i) => `${served[i]} (${p.name})`).join(', ')}.`,
  ].join('\n'));
  error.code = ERROR_CODE;
  error.platform = describe(host);
  error.served = served;
  return error;
}

// The library's absolute path on `host` (this process's platform by default).
function locate(host = currentHost()) {
  const pkg = packageFor(host);
  if (!pkg) throw failure(host, 'no package fits this platform');
  let folder;
  try {
    folder = path.dirname(require.resolve(`${pkg.name}/package.json`));
  } catch {
    throw failure(host, `its package ${pkg.name} is not installed (reinstall without skipping optional dependencies)`);
  }
  return path.join(folder, pkg.file);
}

module.exports = {
  get libPath() {
    return locate();
  },
  PACKAGES,
  ERROR_CODE,
};
