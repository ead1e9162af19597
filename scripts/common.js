// What the scripts share: the checkout and its test files, the build folders
// and the one way to configure and build them, the sanitizer runtimes, and
// command-line parsing. Only Node.js's own modules: the package ships this
// file for its build command.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const util = require('node:util');

const root = path.resolve(__dirname, '..');

// A checkout has the test folder; the published package ships none.
function isCheckout() {
  return fs.existsSync(path.join(root, 'test', 'unit', 'CMakeLists.txt'));
}

// The JavaScript suites (test/*.test.js), sorted, relative to the root and
// joined with `separator` (a Windows Node.js gets backslashes).
function testFiles(separator = path.sep) {
  return fs.readdirSync(path.join(root, 'test'))
    .filter((f) => f.endsWith('.test.js'))
    .sort()
    .map((f) => ['test', f].join(separator));
}

// LD_PRELOAD for a Node.js that is not itself instrumented: the runtimes of
// AddressSanitizer and UndefinedBehaviorSanitizer that g++ links against.
function sanitizerPreload() {
  return ['libasan.so', 'libubsan.so']
    .map((name) => execFileSync('g++', [`-print-file-name=${name}`], { encoding: 'utf8' }).trim())
    .join(':');
}

// util.parseArgs over this process's arguments: the named options, and the
// positionals before and after a `--`. A bad option ends the script with the
// usage line.
function parseCommandLine(options, usage) {
  try {
    const { values, positionals, tokens } = util.parseArgs({
      options, allowPositionals: true, tokens: true,
    });
    const terminator = tokens.find((t) => t.kind === 'option-terminator');
    const split = terminator
      ? tokens.filter((t) => t.kind === 'positional' && t.index < terminator.index).length
      : positionals.length;
    return { values, positionals, before: positionals.slice(0, split), after: positionals.slice(split) };
  } catch (e) {
    console.error(`${e.message}\nusage: ${usage}`);
    process.exit(2);
  }
}

// The kinds of build, each in its own folder (which its variable may name
// instead): this machine's, the sanitizers', and the two cross builds, whose
// CMake toolchain files are in cmake/.
const BUILDS = {
  host: { folder: 'build', variable: 'KQMEDIA_BUILD_DIR' },
  asan: { folder: 'build-asan', variable: 'KQMEDIA_ASAN_BUILD_DIR', cmake: ['-DKQ_SANITIZE=ON'] },
  win: { folder: 'build-win', variable: 'KQMEDIA_WIN_BUILD_DIR', toolchain: 'mingw-w64.cmake' },
  arm64: { folder: 'build-arm64', variable: 'KQMEDIA_ARM64_BUILD_DIR', toolchain: 'aarch64-linux-gnu.cmake' },
};

function buildKind(kind) {
  const build = BUILDS[kind];
  if (!build) throw new Error(`not a kind of build: ${kind} (one of ${Object.keys(BUILDS)})`);
  return build;
}

// The folder of a kind of build.
function buildDir(kind = 'host') {
  const build = buildKind(kind);
  return path.resolve(process.env[build.variable] || path.join(root, build.folder));
}

// The build folder of this platform: build/ (or KQMEDIA_BUILD_DIR), and for a
// Windows Node.js the cross build build-win/ (npm run build:win) unless
// KQMEDIA_BUILD_DIR names another.
function platformBuildDir() {
  return process.platform === 'win32' && !process.env.KQMEDIA_BUILD_DIR ? buildDir('win') : buildDir('host');
}

// The media libraries of a build folder (this platform's) for `platform`
// (this one's; 'win32' for the cross build): the stand-in (test/medialib)
// with its variants, in a checkout's builds, and the reference media library
// (media/). mingw-w64 keeps the lib prefix on Windows DLLs.
function libraries(dir = platformBuildDir(), platform = process.platform) {
  const file = (folder, name) => path.join(dir, folder, platform === 'win32' ? `lib${name}.dll` : `lib${name}.so`);
  const standin = (name) => file('medialib', name);
  return {
    standinDir: path.join(dir, 'medialib'),
    standin,
    main: standin('kqstandin'),
    dep: standin('kqstandin_dep'),
    reference: file('media', 'kqmedia_ref'),
  };
}

// The folders of the two header packages, looked up from this package and
// from the project that runs the command; null for one that is missing.
function headerDirs() {
  const find = (name) => {
    try {
      return path.dirname(require.resolve(`${name}/package.json`, { paths: [root, process.cwd()] }));
    } catch {
      return null;
    }
  };
  const headers = find('node-api-headers');
  const addonApi = find('node-addon-api');
  return { headers: headers && require(headers).include_dir, addonApi };
}

// How many jobs a build runs: this process's share of the machine.
function buildJobs() {
  return String(Math.max(2, os.availableParallelism()));
}

function cmake(args) {
  const r = spawnSync('cmake', args, { stdio: 'inherit', cwd: root });
  if (r.error) throw new Error(`cmake could not run: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`cmake ${args.slice(0, 2).join(' ')} failed (exit ${r.status}); its output is above.`);
}

// Configures a build of the kind: `tests` adds the stand-in and the C++ units
// (a checkout's default; null for a `source` other than the package, which
// has no such switch), `dir` another folder, `args` further CMake arguments
// (KQMEDIA_CMAKE_ARGS adds its own last). Returns the folder.
function configure(kind, { source = root, dir = buildDir(kind), tests = isCheckout(), args = [] } = {}) {
  const build = buildKind(kind);
  const { headers, addonApi } = headerDirs();
  if (!headers || !addonApi) throw new Error('the npm packages node-api-headers and node-addon-api are missing');
  const toolchain = build.toolchain ? [`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', build.toolchain)}`] : [];
  // A cross build of the stand-in needs nlohmann_json from a folder of its own.
  const json = tests && build.toolchain ? [`-Dnlohmann_json_DIR=${nlohmannPackage(dir)}`] : [];
  const extra = source === root ? (process.env.KQMEDIA_CMAKE_ARGS || '').split(' ').filter(Boolean) : [];
  fs.mkdirSync(dir, { recursive: true });
  cmake([
    '-S', source, '-B', dir, ...toolchain,
    '-DCMAKE_BUILD_TYPE=Release',
    `-DNODE_API_HEADERS_DIR=${headers}`,
    `-DNODE_ADDON_API_DIR=${addonApi}`,
    ...(tests === null ? [] : [`-DKQ_BUILD_TESTS=${tests ? 'ON' : 'OFF'}`]),
    ...json, ...(build.cmake || []), ...args, ...extra,
  ]);
  return dir;
}

// Builds a configured folder: everything, or the given targets.
function compile(dir, targets = []) {
  cmake(['--build', dir, ...(targets.length ? ['--target', ...targets] : []), '--parallel', buildJobs()]);
}

// Debian's CMake package for nlohmann_json adds -isystem /usr/include, which
// puts the Linux C headers in front of a cross compiler's; so the header is
// copied into a folder of the build and a small package file names only that
// folder. Returns the folder of the package file.
function nlohmannPackage(dir) {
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

  const deps = path.join(dir, 'deps');
  const include = path.join(deps, 'include');
  fs.rmSync(include, { recursive: true, force: true });
  fs.cpSync(path.join(source, 'nlohmann'), path.join(include, 'nlohmann'), { recursive: true });

  const config = path.join(deps, 'cmake', 'nlohmann_json');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'nlohmann_jsonConfig.cmake'), `\
# Written by scripts/common.js: the header-only library from its own folder.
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

// Builds the addon and the stand-in library of this machine's build when
// either is missing, as the suites need both.
function ensureBuild() {
  const dir = buildDir('host');
  if (fs.existsSync(path.join(dir, 'Release', 'kqmedia.node'))
    && fs.existsSync(path.join(dir, 'medialib'))) return;
  const r = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit', cwd: root });
  if (r.status !== 0) throw new Error('the build failed');
}

// Orders dotted version numbers by their parts ("2.3.4" before "2.28" before "2.34").
function compareVersions(a, b) {
  const pa = a.split('.').map(Number);
  const pb = b.split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    if ((pa[i] || 0) !== (pb[i] || 0)) return (pa[i] || 0) - (pb[i] || 0);
  }
  return 0;
}

module.exports = {
  root, isCheckout, testFiles, sanitizerPreload, parseCommandLine, compareVersions,
  buildDir, platformBuildDir, libraries, headerDirs, buildJobs, configure, compile, nlohmannPackage, ensureBuild,
};
