'use strict';
// The CMake project on Windows with a compiler it does not support: it must
// stop while configuring, with the one message that points to the prebuild
// and to mingw-w64, before anything is generated or built. clang-cl, the
// MSVC-style driver of LLVM, stands in for MSVC: it configures for Windows on
// this machine without any Windows SDK.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, tempDir } = require('./helpers');

function findTool(names) {
  const dirs = [...(process.env.PATH || '').split(path.delimiter), '/usr/lib/llvm-14/bin', '/usr/lib/llvm-15/bin'];
  for (const dir of dirs) {
    for (const name of names) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
}

const clangCl = process.platform === 'linux' ? findTool(['clang-cl', 'clang-cl-14', 'clang-cl-15']) : null;
const llvmLib = clangCl && findTool([path.basename(clangCl).replace('clang-cl', 'llvm-lib'), 'llvm-lib']);
const cmake = spawnSync('cmake', ['--version']).status === 0;
const skip = (process.platform !== 'linux' && 'configured from Linux only') || (!cmake && 'cmake is missing') || (!clangCl && 'clang-cl is missing (Debian: clang-tools-14)')
  || (!llvmLib && 'llvm-lib is missing (Debian: llvm-14)') || false;

test('configuring for Windows with an MSVC-style compiler stops at once with one clear message', { skip }, () => {
  const dir = tempDir();
  const toolchain = path.join(dir, 'clang-cl.cmake');
  // A static library as the compiler check's target: nothing is linked.
  fs.writeFileSync(toolchain, [
    'set(CMAKE_SYSTEM_NAME Windows)',
    'set(CMAKE_SYSTEM_PROCESSOR AMD64)',
    `set(CMAKE_CXX_COMPILER "${clangCl}")`,
    'set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)',
    `set(CMAKE_AR "${llvmLib}")`,
    'set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)',
  ].join('\n'));
  const build = path.join(dir, 'build');
  const r = spawnSync('cmake', ['-S', root, '-B', build, `-DCMAKE_TOOLCHAIN_FILE=${toolchain}`],
    { encoding: 'utf8' });
  assert.notEqual(r.status, 0, r.stdout);
  const errors = r.stderr.match(/^CMake Error.*$/gm) || [];
  assert.equal(errors.length, 1, r.stderr);
  const text = r.stderr.replace(/\s+/g, ' ');
  assert.match(text, /Clang \(MSVC front end\) is not supported on Windows/);
  assert.match(text, /ships a prebuilt win32-x64 binary/);
  assert.match(text, /source builds on Windows use mingw-w64/);
  // Stopped before the first subproject and before any build file.
  assert.ok(!fs.existsSync(path.join(build, 'Makefile')), 'no build files were generated');
  assert.ok(!fs.existsSync(path.join(build, 'test')), 'no subproject was configured');
});
