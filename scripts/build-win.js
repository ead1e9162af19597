#!/usr/bin/env node
// Cross-builds the addon and the stand-in media library (with its variants)
// as 64-bit Windows DLLs with mingw-w64, from the same CMake project through
// cmake/mingw-w64.cmake, then checks that no DLL needs a MinGW runtime DLL.
// The build goes to build-win/ (or KQMEDIA_WIN_BUILD_DIR).
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { isCheckout } = require('./common');

const root = path.resolve(__dirname, '..');
const buildDir = path.resolve(process.env.KQMEDIA_WIN_BUILD_DIR || path.join(root, 'build-win'));
const triple = 'x86_64-w64-mingw32';
const withTests = isCheckout();

// DLLs that every Windows has; anything else an image imports would have to
// travel with it.
const SYSTEM_DLL = /^(kernel32|kernelbase|ntdll|user32|advapi32|msvcrt|ucrtbase|ws2_32|shell32|ole32|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$/i;

function run(cmd, args) {
  execFileSync(cmd, args, { stdio: 'inherit', cwd: root });
}

// The stand-in needs nlohmann_json. Debian's CMake package for it adds
// -isystem /usr/include, which puts the Linux C headers in front of
// mingw-w64's; so the header is copied into a folder of its own and a small
// package file names only that folder.
function nlohmannPackage(buildDir) {
  const source = process.env.KQMEDIA_NLOHMANN_INCLUDE || '/usr/include';
  const header = path.join(source, 'nlohmann', 'json.hpp');
  if (!fs.existsSync(header)) {
    throw new Error(`${header} is missing (apt-get install nlohmann-json3-dev)`);
  }
  // The multi-header layout keeps the version in detail/abi_macros.hpp.
  const text = [header, path.join(source, 'nlohmann', 'detail', 'abi_macros.hpp')]
    .filter((f) => fs.existsSync(f)).map((f) => fs.readFileSync(f, 'utf8')).join('\n');
  const part = (name) => (new RegExp(`#define NLOHMANN_JSON_VERSION_${name} (\\d+)`).exec(text) || [])[1];
  const version = [part('MAJOR'), part('MINOR'), part('PATCH')];
  if (version.includes(undefined)) throw new Error(`no version in ${header}`);

  const deps = path.join(buildDir, 'deps');
  const include = path.join(deps, 'include');
  fs.rmSync(include, { recursive: true, force: true });
  fs.cpSync(path.join(source, 'nlohmann'), path.join(include, 'nlohmann'), { recursive: true });

  const config = path.join(deps, 'cmake', 'nlohmann_json');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'nlohmann_jsonConfig.cmake'), `\
# Written by scripts/build-win.js: the header-only library from its own folder.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include.replace(/\\/g, '/')}")
endif()
`);
  fs.writeFileSync(path.join(config, 'nlohmann_jsonConfigVersion.cmake'), `\
set(PACKAGE_VERSION "${version.join('.')}")
set(PACKAGE_VERSION_COMPATIBLE FALSE)
if(NOT PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION
   AND PACKAGE_FIND_VERSION_MAJOR EQUAL ${version[0]})
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
`);
  return config;
}

// The DLLs that an image's import tables name, plain and delayed.
function importedDlls(file) {
  const out = execFileSync(`${triple}-objdump`, ['-p', file], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return [...out.matchAll(/^\s*DLL Name: (\S+)/gm)].map((m) => m[1]);
}

function checkImports(release, medialib) {
  const images = [path.join(release, 'kqmedia.node')];
  if (fs.existsSync(medialib)) {
    images.push(...fs.readdirSync(medialib).filter((f) => f.endsWith('.dll')).map((f) => path.join(medialib, f)));
  }
  const faults = [];
  for (const image of images) {
    // node.exe counts too: the addon must import it delayed only, so that the
    // hook can bind it to a host of another name.
    const foreign = importedDlls(image).filter((dll) => !SYSTEM_DLL.test(dll));
    if (foreign.length) faults.push(`${path.relative(root, image)} needs ${foreign.join(', ')}`);
  }
  if (faults.length) {
    console.error(`These images would need DLLs that Windows does not have:\n  ${faults.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`build-win: ${images.length} images, none needs a MinGW runtime DLL`);
}

function main() {
  const headers = require('node-api-headers').include_dir;
  const addonApi = path.dirname(require.resolve('node-addon-api/package.json'));
  const extra = (process.env.KQMEDIA_CMAKE_ARGS || '').split(' ').filter(Boolean);
  fs.mkdirSync(buildDir, { recursive: true });

  run('cmake', [
    '-S', root, '-B', buildDir,
    `-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', 'mingw-w64.cmake')}`,
    '-DCMAKE_BUILD_TYPE=Release',
    `-DNODE_API_HEADERS_DIR=${headers}`,
    `-DNODE_ADDON_API_DIR=${addonApi}`,
    `-DKQ_BUILD_TESTS=${withTests ? 'ON' : 'OFF'}`,
    ...(withTests ? [`-Dnlohmann_json_DIR=${nlohmannPackage(buildDir)}`] : []),
    ...extra,
  ]);
  run('cmake', ['--build', buildDir, '--parallel', String(Math.max(2, os.availableParallelism()))]);
  checkImports(path.join(buildDir, 'Release'), path.join(buildDir, 'medialib'));
}

if (require.main === module) main();
// The prebuild and the arm64 build check their images the same way, and the
// latter needs the same header-only package.
module.exports = { importedDlls, nlohmannPackage, SYSTEM_DLL };
