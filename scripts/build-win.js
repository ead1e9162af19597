#!/usr/bin/env node
// Cross-builds the addon, the stand-in media library (with its variants) and
// the reference media library as 64-bit Windows DLLs with mingw-w64, from the
// same CMake project through cmake/mingw-w64.cmake, then checks that no DLL
// needs a MinGW runtime DLL. The reference library's libturbojpeg and libyuv
// come from scripts/win-deps.js (built once into its cache). The build goes
// to build-win/ (or KQMEDIA_WIN_BUILD_DIR).
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, configure, compile, libraries } = require('./common');
const { ensureWinDeps, winDepsCmakeArgs } = require('./win-deps');

const triple = 'x86_64-w64-mingw32';

// DLLs that every Windows has; anything else an image imports would have to
// travel with it.
const SYSTEM_DLL = /^(kernel32|kernelbase|ntdll|user32|advapi32|msvcrt|ucrtbase|ws2_32|shell32|ole32|bcrypt|winmm|api-ms-win-[a-z0-9-]+)\.dll$/i;

// The DLLs that an image's import tables name, plain and delayed.
function importedDlls(file) {
  const out = execFileSync(`${triple}-objdump`, ['-p', file], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return [...out.matchAll(/^\s*DLL Name: (\S+)/gm)].map((m) => m[1]);
}

function checkImports(release, ...libraryDirs) {
  const images = [path.join(release, 'kqmedia.node')];
  for (const dir of libraryDirs.filter((d) => fs.existsSync(d))) {
    images.push(...fs.readdirSync(dir).filter((f) => f.endsWith('.dll')).map((f) => path.join(dir, f)));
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
  const dir = configure('win', { args: winDepsCmakeArgs(ensureWinDeps()) });
  compile(dir);
  const reference = libraries(dir, 'win32').reference;
  if (!fs.existsSync(reference)) {
    console.error(`build-win: ${path.relative(root, reference)} was not built (see kqmedia_ref above)`);
    process.exit(1);
  }
  checkImports(path.join(dir, 'Release'), path.join(dir, 'medialib'), path.join(dir, 'media'));
}

if (require.main === module) main();
// The prebuild checks its images the same way.
module.exports = { importedDlls, SYSTEM_DLL };
