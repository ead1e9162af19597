#!/usr/bin/env node
// Makes the prebuilt binaries that the platform packages ship (scripts/
// release.js packs them), one Node-API 8 binary per platform:
//
//   prebuilds/linux-x64/kqmedia.node     native GCC              @kqmedia/linux-x64-gnu
//   prebuilds/linux-arm64/kqmedia.node   Debian's g++-aarch64-linux-gnu   @kqmedia/linux-arm64-gnu
//   prebuilds/win32-x64/kqmedia.node     mingw-w64, as build:win does     @kqmedia/win32-x64
//
// The addon is built by its own CMake project with the headers of the npm
// packages node-api-headers and node-addon-api. Each platform builds it alone
// (no stand-in library, no unit tests) in build-prebuild/<platform>-<arch>/,
// is stripped and then checked: its machine type, exactly the two module
// symbols exported, and for Linux the glibc versions it needs (at most 2.28,
// the floor of the official Node.js 20 binaries), for Windows the DLLs it
// imports. Any failed check fails the prebuild.
//
// Beside each addon binary goes the reference media library of the platform
// package that media/package/index.js lists for it (its PACKAGES, the one
// list), built in the same folder to stand alone (KQREF_SELF_CONTAINED:
// libturbojpeg and libyuv static, from static-deps.js (win-deps.js for
// Windows), the
// C++ runtime and the glibc floor as the addon's) and checked the same way:
// its machine type, exactly the entry points exported, the shared libraries
// it needs (glibc's alone), the glibc versions, or the DLLs it imports.
//
//   node scripts/prebuild.js [--out DIR] [PLATFORM ...]
//     DIR       where prebuilds/ goes (the checkout)
//     PLATFORM  linux-x64, linux-arm64, win32-x64 (all three)
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { importedDlls, SYSTEM_DLL } = require('./build-win');
const binding = require('../binding');
const reference = require('../media/package');
const { FUNCTIONS } = require('../src/contract');
const { turbojpeg, arm64Yuv } = require('./static-deps');
const { ensureWinDeps, winDepsCmakeArgs } = require('./win-deps');

const { root, parseCommandLine, compareVersions, configure, compile, nlohmannPackage } = require('./common');
const GLIBC_FLOOR = '2.28';
const MODULE_SYMBOLS = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];
// The shared libraries of glibc itself: all that a Linux binary may need.
const GLIBC_LIBRARIES = /^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|librt\.so\.1|ld-linux-(x86-64|aarch64)\.so\.[12])$/;

// `host` is the process that loads the binary; `package` the platform
// package that ships it.
const TARGETS = {
  'linux-x64': {
    file: binding.BINARY, tools: '', machine: 'Advanced Micro Devices X86-64',
    build: 'host', host: { platform: 'linux', arch: 'x64', libc: 'glibc' },
  },
  'linux-arm64': {
    file: binding.BINARY, tools: 'aarch64-linux-gnu-', machine: 'AArch64',
    build: 'arm64', host: { platform: 'linux', arch: 'arm64', libc: 'glibc' },
  },
  'win32-x64': {
    file: binding.BINARY, tools: 'x86_64-w64-mingw32-', machine: 'pei-x86-64',
    build: 'win', host: { platform: 'win32', arch: 'x64', libc: null },
  },
};
// Each target's package is the one the loader picks on that target's
// platform (binding.js holds the list), so the two can't disagree.
for (const [name, target] of Object.entries(TARGETS)) {
  const found = binding.packageFor(target.host);
  if (!found) throw new Error(`the loader has no platform package for ${name}`);
  target.package = found.name;
  const { platform, arch, libc } = target.host;
  const ref = reference.PACKAGES.find((p) => p.platform === platform && p.arch === arch && p.libc === libc);
  target.reference = ref ? { package: ref.name, file: ref.file } : null;
}

// The entry points of the media library, from their one list in the header.
function entryPoints() {
  const header = fs.readFileSync(path.join(root, 'src', 'library', 'entry_points.h'), 'utf8');
  const macro = header.slice(header.indexOf('#define KQ_ENTRY_POINTS(X)'));
  return [...macro.matchAll(/X\((KQ\w*)\)/g)].map((m) => m[1]).sort();
}

function parseArgs() {
  const { values, positionals: names } = parseCommandLine({ out: { type: 'string' } },
    `node scripts/prebuild.js [--out FOLDER] [${Object.keys(TARGETS).join('|')} ...]`);
  for (const name of names) {
    if (!TARGETS[name]) {
      throw new Error(`unknown argument ${name} (platforms: ${Object.keys(TARGETS).join(', ')})`);
    }
  }
  return { out: values.out ? path.resolve(values.out) : root, names: names.length ? names : Object.keys(TARGETS) };
}

function output(cmd, args) {
  return execFileSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
}

// The CMake arguments of a Linux reference library that stands alone.
function referenceArgs(target, dir) {
  const jpeg = turbojpeg(target.build, path.join(dir, 'deps'));
  const args = ['-DKQREF_SELF_CONTAINED=ON', `-DKQREF_TURBOJPEG_ARCHIVE=${jpeg.archive}`,
    `-DKQREF_TURBOJPEG_INCLUDE=${jpeg.include}`];
  if (target.build === 'arm64') {
    // ALSA's headers are the same for every architecture: the build machine's
    // (in /usr/include, which the cross compiler searches last by itself).
    const yuv = arm64Yuv(path.join(dir, 'deps'));
    args.push(`-Dnlohmann_json_DIR=${nlohmannPackage(dir)}`, `-DKQREF_YUV_ARCHIVE=${yuv.archive}`,
      `-DKQREF_YUV_INCLUDE=${yuv.include}`, '-DKQREF_ALSA_INCLUDE=/usr/include');
  }
  return args;
}

// Builds the addon and, where the target has one, the reference library;
// returns their files.
function build(name, dir) {
  const target = TARGETS[name];
  const linux = name.startsWith('linux-');
  const args = linux ? ['-DKQ_GLIBC_FLOOR=ON'] : [];
  // Windows: libturbojpeg and libyuv built for mingw-w64 by win-deps.js, as build:win does.
  if (target.reference) {
    args.push(...(linux ? referenceArgs(target, dir)
      : [`-Dnlohmann_json_DIR=${nlohmannPackage(dir)}`, ...winDepsCmakeArgs(ensureWinDeps())]));
  }
  configure(target.build, { dir, tests: false, args });
  compile(dir, ['kqmedia', ...(target.reference ? ['kqmedia_ref'] : [])]);
  return {
    addon: path.join(dir, 'Release', 'kqmedia.node'),
    reference: target.reference && path.join(dir, 'media', target.reference.file),
  };
}

// The highest GLIBC_ version among the symbols that objdump -T lists, and
// the symbols that need it.
function glibcFloor(file, tools) {
  const versions = new Map();
  for (const m of output(`${tools}objdump`, ['-T', file]).matchAll(/\(GLIBC_([\d.]+)\)\s+(\S+)/g)) {
    if (!versions.has(m[1])) versions.set(m[1], []);
    versions.get(m[1]).push(m[2]);
  }
  const highest = [...versions.keys()].sort(compareVersions).pop();
  return { version: highest, symbols: versions.get(highest) || [] };
}

// Every fault of one binary, as lines of text; none means that it passes.
// `kind` is 'addon' (kqmedia.node) or 'reference' (the media library).
function check(name, file, kind = 'addon') {
  const target = TARGETS[name];
  const faults = [];
  const facts = {};
  const expected = kind === 'addon' ? MODULE_SYMBOLS : entryPoints();
  if (name.startsWith('linux-')) {
    const header = output('readelf', ['-h', '-W', file]);
    const machine = (/^\s*Machine:\s+(.*)$/m.exec(header) || [])[1];
    if (machine !== target.machine) faults.push(`machine type is ${machine}, not ${target.machine}`);
    const exported = output('readelf', ['--dyn-syms', '-W', file]).split('\n')
      .map((l) => l.trim().split(/\s+/))
      .filter((f) => f.length >= 8 && /^(GLOBAL|WEAK)$/.test(f[4]) && f[6] !== 'UND')
      .map((f) => f[7].replace(/@.*$/, '')).sort();
    if (exported.join() !== expected.join()) faults.push(`exports ${exported.join(', ')}`);
    const needed = [...output('readelf', ['-d', '-W', file]).matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)]
      .map((m) => m[1]);
    facts.needed = needed;
    const foreign = needed.filter((lib) => !GLIBC_LIBRARIES.test(lib));
    if (foreign.length) faults.push(`needs ${foreign.join(', ')}, beyond glibc`);
    const floor = glibcFloor(file, target.tools);
    facts.glibc = floor.version;
    if (!floor.version) faults.push('needs no GLIBC_ version at all: not linked against glibc?');
    else if (compareVersions(floor.version, GLIBC_FLOOR) > 0) {
      faults.push(`needs GLIBC_${floor.version} (for ${floor.symbols.join(', ')}), above the floor ${GLIBC_FLOOR}`);
    }
  } else {
    const header = output(`${target.tools}objdump`, ['-f', file]);
    const format = (/file format (\S+)/.exec(header) || [])[1];
    if (format !== target.machine) faults.push(`file format is ${format}, not ${target.machine}`);
    const dump = output(`${target.tools}objdump`, ['-p', file]);
    const table = dump.slice(dump.indexOf('[Ordinal/Name Pointer] Table'));
    const exported = [...table.matchAll(/^\s*\[\s*\d+\]\s+(\S+)$/gm)].map((m) => m[1]).sort();
    if (exported.join() !== expected.join()) faults.push(`exports ${exported.join(', ')}`);
    // node.exe included: the hook binds the delayed imports to any host.
    const foreign = importedDlls(file).filter((dll) => !SYSTEM_DLL.test(dll));
    if (foreign.length) faults.push(`imports ${foreign.join(', ')}`);
  }
  return { faults, facts };
}

// The host's own binary must also load, with every function of the list.
function loads(file) {
  const probe = `console.log(JSON.stringify(Object.keys(require(${JSON.stringify(file)}))))`;
  const r = spawnSync(process.execPath, ['-e', probe], { encoding: 'utf8' });
  return r.status === 0 && r.stdout.trim().split('\n').pop() === JSON.stringify(FUNCTIONS);
}

function main() {
  const { out, names } = parseArgs();
  const buildRoot = process.env.KQMEDIA_PREBUILD_DIR || path.join(root, 'build-prebuild');
  const results = [];
  let failed = false;
  for (const name of names) {
    const started = Date.now();
    const target = TARGETS[name];
    const built = build(name, path.join(buildRoot, name));
    const folder = path.join(out, 'prebuilds', name);
    const dest = path.join(folder, target.file);
    fs.mkdirSync(folder, { recursive: true });
    // Only one binary per platform: a stale one with other tags could win.
    for (const f of fs.readdirSync(folder)) if (f.endsWith('.node')) fs.rmSync(path.join(folder, f));
    const place = (from, to, kind) => {
      fs.copyFileSync(from, to);
      execFileSync(`${target.tools}strip`, ['--strip-all', to]);
      const { faults, facts } = check(name, to, kind);
      if (kind === 'addon' && name === `${process.platform}-${process.arch}` && !loads(to)) {
        faults.push('does not load here');
      }
      const seconds = ((Date.now() - started) / 1000).toFixed(1);
      results.push({ name, file: path.relative(out, to), size: fs.statSync(to).size, seconds, ...facts, faults });
      failed ||= faults.length > 0;
    };
    place(built.addon, dest, 'addon');
    if (built.reference) place(built.reference, path.join(folder, target.reference.file), 'reference');
  }
  console.log('\nprebuild:');
  for (const r of results) {
    const floor = r.glibc ? `, needs glibc ${r.glibc}` : '';
    const needed = r.needed ? ` (${r.needed.join(', ')})` : '';
    console.log(`  ${r.file}: ${r.size} bytes${floor}${needed}, ${r.seconds} s, ${r.faults.length ? 'FAILED' : 'ok'}`);
    for (const f of r.faults) console.log(`    ${f}`);
  }
  if (failed) process.exit(1);
}

if (require.main === module) {
  try {
    main();
  } catch (error) {
    console.error(`prebuild: ${error.message}`);
    process.exit(1);
  }
}
module.exports = { TARGETS, GLIBC_FLOOR, check, glibcFloor, entryPoints };
