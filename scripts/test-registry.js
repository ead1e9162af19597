#!/usr/bin/env node
// Installs kqmedia and @kqmedia/reference by name from a real registry, as
// users of each package manager would. A local Verdaccio (scripts/registry.js:
// temporary storage, no uplinks, 127.0.0.1) gets every tarball of the release;
// then, each into an empty project with a fresh cache and with cmake, make and
// the compilers replaced on PATH by failing stubs that leave a mark:
//
//   npm (default settings), npm --strict-allow-scripts, pnpm, Bun, Yarn
//     (its default Plug'n'Play), each at the version pinned in devDependencies:
//     exit 0, no warning about install scripts, no build tool called, only
//     kqmedia, @kqmedia/reference and their linux-x64-gnu packages fetched;
//     the project loads the binary and composes one frame through
//     kqmedia/session on the stand-in, then runs the README's first steps on
//     the reference library (test/scenarios/registry/reference.js: a JPEG, RGBA
//     pushed into Y4M, the tone captured into WAV), whose files are checked by
//     their bytes. That run is in a mount namespace (unshare -m) where an
//     overlay on the system's library folder hides Debian's libturbojpeg,
//     libjpeg, libyuv and libasound (whiteouts: the files do not exist there),
//     so the library shows that it needs none of them: it loads, works, and
//     offers no ALSA device;
//   a platform with no package (npm --cpu=riscv64, and --libc=musl), each
//     loaded as that platform (test/scenarios/registry/simulate-host.js): the
//     install exits 0, require('kqmedia') throws the loader's one error and
//     reading @kqmedia/reference's libPath its own;
//     on "musl" the source-build command first says what it lacks, then,
//     with the header packages installed, builds, and the build loads;
//   the Windows node.exe under Wine and the arm64 node under qemu (npm's own
//     CLI), whose suites then run against what they installed, and the
//     reference steps where the platform has a reference library
//     (scripts/test-install.js).
// Prints the exit code, time, bytes downloaded and warnings of each.
//
//   node scripts/test-registry.js [--release FOLDER] [--no-platforms]
//     FOLDER          the tarballs of `npm run release` (else made here)
//     --no-platforms  leaves out Wine and qemu
//   KQMEDIA_KEEP_REGISTRY=1 keeps the work folder
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, parseCommandLine, buildDir, libraries } = require('./common');
const { startRegistry } = require('./registry');
const install = require('./test-install');
const { cleanEnvironment, emptyProject, toolStubs, probeResult } = require('./install-kit');

const bin = (name) => path.join(root, 'node_modules', '.bin', name);
const scenario = (name) => path.join(root, 'test', 'scenarios', 'registry', `${name}.js`);
const standIn = libraries(buildDir('host')).main;
const { checkReferenceOutput } = require('../test/scenarios/registry/reference-output');
const HOST_PACKAGE = '@kqmedia/linux-x64-gnu';
const REFERENCE = '@kqmedia/reference';
const HOST_REFERENCE = '@kqmedia/reference-linux-x64-gnu';
const INSTALLED = ['kqmedia', REFERENCE];
const SERVED = require('../media/package').PACKAGES.map((p) => `${p.platform}-${p.arch}${p.libc ? ` ${p.libc}` : ''}`);
// The libraries of Debian's that the reference library is linked without.
const HIDDEN = /^lib(turbojpeg|jpeg|yuv|asound)\.so/;
const BUILD_NAME = 'npx kqmedia-build';
// A line that speaks of install scripts or builds held back.
const SCRIPT_WARNING = /install[- ]?scripts?|allowScripts|postinstall|preinstall|ignored build|blocked|untrusted|trustedDependencies|YN0007|YN0009/i;
const WARNING = /\bwarn(ing)?\b|\bWARN\b|YN0002|YN0060|YN0007|YN0009|YN0086/i;

// The projects' environment: none of this checkout's settings, and stubs for
// every build tool; `calls()` says which the last step reached for.
function baseEnv(work) {
  const stubs = toolStubs(work, 'host');
  return { env: stubs.env(cleanEnvironment()), calls: stubs.calls };
}

// How each package manager installs kqmedia into `app`, and runs a file there.
function managers(registry, work) {
  const cache = (app) => path.join(work, 'caches', path.basename(app));
  const npm = (extra) => (app) => ({
    cmd: 'npm', args: ['install', ...INSTALLED, '--userconfig', registry.npmrc, '--cache', cache(app),
      '--no-audit', '--no-fund', ...extra],
  });
  const node = (file, args) => ({ cmd: process.execPath, args: [file, ...args] });
  return {
    npm: { install: npm([]), run: node },
    'npm --strict-allow-scripts': { install: npm(['--strict-allow-scripts']), run: node },
    pnpm: {
      prepare: (app) => fs.writeFileSync(path.join(app, '.npmrc'), `registry=${registry.url}/\n`),
      // A release a day old passes pnpm's minimum release age; this one is minutes old.
      install: (app) => ({ cmd: bin('pnpm'), args: ['add', ...INSTALLED, '--store-dir', cache(app),
        '--config.minimum-release-age=0'] }),
      run: node,
    },
    bun: {
      install: (app) => ({ cmd: bin('bun'), args: ['add', ...INSTALLED, '--registry', `${registry.url}/`],
        env: { BUN_INSTALL_CACHE_DIR: cache(app) } }),
      run: (file, args) => ({ cmd: bin('bun'), args: [file, ...args] }),
    },
    yarn: {
      prepare: (app) => fs.writeFileSync(path.join(app, 'yarn.lock'), ''),
      // The quarantine of fresh releases off, as for pnpm; plain HTTP allowed for 127.0.0.1.
      install: (app) => ({ cmd: bin('yarn'), args: ['add', ...INSTALLED], env: yarnEnv(registry, app) }),
      run: (file, args, app) => ({ cmd: bin('yarn'), args: ['node', file, ...args], env: yarnEnv(registry, app) }),
    },
  };
}

function yarnEnv(registry, app) {
  return {
    YARN_NPM_REGISTRY_SERVER: registry.url, YARN_UNSAFE_HTTP_WHITELIST: '127.0.0.1',
    YARN_NPM_MINIMAL_AGE_GATE: '0', YARN_ENABLE_GLOBAL_CACHE: '0', YARN_ENABLE_TELEMETRY: '0',
    YARN_GLOBAL_FOLDER: path.join(app, '..', 'caches', `${path.basename(app)}-yarn-global`),
    YARN_CACHE_FOLDER: path.join(app, '..', 'caches', `${path.basename(app)}-yarn-cache`),
  };
}

function run(step, cwd, base) {
  const r = spawnSync(step.cmd, step.args, { cwd, env: { ...base, ...(step.env || {}) }, encoding: 'utf8',
    maxBuffer: 64 << 20 });
  return { status: r.error ? `${r.error.code}` : r.status, output: `${r.stdout || ''}${r.stderr || ''}` };
}


// The @kqmedia packages in the project's node_modules (where it has one).
function installedPlatformPackages(app) {
  const dir = path.join(app, 'node_modules', '@kqmedia');
  return fs.existsSync(dir) ? fs.readdirSync(dir).map((n) => `@kqmedia/${n}`) : null;
}

async function managerCase(name, manager, registry, work, tools) {
  const app = emptyProject(work, name.replace(/\W+/g, '-'));
  manager.prepare?.(app);
  await registry.count();
  const started = Date.now();
  const installed = run(manager.install(app), app, tools.env);
  const seconds = Number(((Date.now() - started) / 1000).toFixed(1));
  const tally = await registry.count();
  console.log(installed.output.trim());
  const warnings = installed.output.split('\n').filter((l) => WARNING.test(l) || SCRIPT_WARNING.test(l));
  const result = { name, status: installed.status, seconds, bytes: tally.bytes, warnings, faults: [] };
  const { faults } = result;
  if (installed.status !== 0) faults.push(`exited with ${installed.status}:\n${installed.output}`);
  faults.push(...warnings.filter((l) => SCRIPT_WARNING.test(l)).map((l) => `warned: ${l.trim()}`));
  const marks = tools.calls();
  if (marks.length) faults.push(`called ${marks.join(', ')}`);
  const fetched = [...new Set(tally.tarballs)].sort();
  const expected = [...INSTALLED, HOST_PACKAGE, HOST_REFERENCE].sort();
  if (fetched.join() !== expected.join()) faults.push(`fetched ${fetched.join(', ')}`);
  // pnpm links only the project's own dependencies there, the others stay in its store.
  const present = installedPlatformPackages(app);
  const foreign = (present || []).filter((n) => ![HOST_PACKAGE, REFERENCE, HOST_REFERENCE].includes(n));
  if (foreign.length) faults.push(`node_modules holds ${foreign.join(', ')}`);
  if (installed.status !== 0) return result;
  const composed = run(manager.run(scenario('compose'), [standIn], app), app, tools.env);
  const probe = probeResult(composed.output);
  if (composed.status !== 0 || !probe) {
    faults.push(`the frame failed (${composed.status}):\n${composed.output}`);
    return result;
  }
  const binary = path.join(...HOST_PACKAGE.split('/'), 'kqmedia.node');
  if (!probe.located.endsWith(binary)) faults.push(`loaded ${probe.located}`);
  if (probe.mapped && probe.mapped !== probe.located) faults.push(`mapped ${probe.mapped}`);
  if (probe.names.length !== 20 || !(probe.pictureBytes > 0)) faults.push(`gave ${JSON.stringify(probe)}`);
  result.loaded = path.relative(app, probe.located);
  const reference = referenceCase(manager, app, work, tools);
  faults.push(...reference.faults, ...await checkReferenceOutput(reference.out));
  result.devices = reference.devices;
  return result;
}

// The system's library folder, where Debian's multiarch packages put theirs.
function systemLibraryFolder() {
  return `/usr/lib/${{ x64: 'x86_64', arm64: 'aarch64' }[process.arch]}-linux-gnu`;
}

// Runs `step` in a mount namespace whose library folder is an overlay with a
// whiteout for each of Debian's libraries that HIDDEN names (a tmpfs holds
// the overlay's upper layer). The script checks that they are gone first.
function withoutDebianLibraries(step, work) {
  const lib = systemLibraryFolder();
  const names = fs.readdirSync(lib).filter((f) => HIDDEN.test(f));
  const layer = fs.mkdtempSync(path.join(work, 'hide-'));
  const script = [
    'set -e',
    `mount -t tmpfs none '${layer}'`,
    `mkdir '${layer}/upper' '${layer}/work'`,
    ...names.map((n) => `mknod '${layer}/upper/${n}' c 0 0`),
    `mount -t overlay overlay -o 'lowerdir=${lib},upperdir=${layer}/upper,workdir=${layer}/work' '${lib}'`,
    ...names.map((n) => `if [ -e '${lib}/${n}' ]; then echo 'still there: ${n}' >&2; exit 97; fi`),
    'exec "$@"',
  ].join('\n');
  return { ...step, cmd: 'unshare', args: ['-m', '--propagation', 'private', 'sh', '-c', script, 'sh', step.cmd,
    ...step.args], hidden: names };
}

// The README's first steps on the reference library, with Debian's
// libraries hidden; the files are checked by the caller.
function referenceCase(manager, app, work, tools) {
  const out = path.join(app, 'out');
  const step = withoutDebianLibraries(manager.run(scenario('reference'), [out], app), work);
  const ran = run(step, app, tools.env);
  const found = probeResult(ran.output);
  if (ran.status !== 0 || !found) {
    return { out, faults: [`the reference steps failed (${ran.status}):\n${ran.output}`] };
  }
  const faults = [];
  const library = path.join(...HOST_REFERENCE.split('/'), 'libkqmedia_ref.so');
  if (!found.libPath.endsWith(library)) faults.push(`libPath is ${found.libPath}`);
  const alsa = found.devices.filter((d) => d.startsWith('alsa:'));
  if (alsa.length) faults.push(`offers ${alsa.join(', ')} with libasound hidden`);
  if (step.hidden.filter((n) => n.startsWith('libasound')).length === 0) faults.push('no libasound to hide');
  return { out, faults, devices: found.devices };
}

function requireAs(app, env, simulated) {
  const r = run({ cmd: process.execPath, args: ['-r', scenario('simulate-host'), scenario('require')] },
    app, { ...env, ...simulated });
  return probeResult(r.output) || { error: `no result (${r.status}): ${r.output}` };
}

// The header packages of a source build, packed from this checkout's
// node_modules so that the registry (no uplinks) can serve them.
function headerTarballs(work) {
  const out = path.join(work, 'headers');
  fs.mkdirSync(out);
  for (const name of ['node-addon-api', 'node-api-headers']) {
    execFileSync('npm', ['pack', path.join(root, 'node_modules', name), '--ignore-scripts', '--pack-destination', out,
      '--loglevel=error'], { stdio: ['ignore', 'ignore', 'inherit'] });
  }
  return out;
}

const UNSUPPORTED = [
  { name: 'npm --cpu=riscv64', flag: '--cpu=riscv64', simulated: { KQ_SIMULATE_ARCH: 'riscv64' },
    found: 'linux-riscv64 (C library: glibc)' },
  { name: 'npm --libc=musl', flag: '--libc=musl', simulated: { KQ_SIMULATE_LIBC: 'musl' },
    found: 'linux-x64 (C library: musl)', sourceBuild: true },
];

// A platform without a package: the install passes, require throws the one
// error, which names what it found, what exists and the build command. On
// "musl" the build command then runs (with the real tools): first without
// the header packages (a message, no stack), then with them.
async function unsupportedCases(registry, work, tools) {
  const { PACKAGES, BUILD_COMMAND } = require('../binding');
  const results = [];
  for (const c of UNSUPPORTED) {
    console.log(`\n=== ${c.name}: a platform with no package`);
    const app = emptyProject(work, c.name.replace(/\W+/g, '-'));
    const npmIn = (args) => ({ cmd: 'npm', args: ['install', ...args, c.flag, '--userconfig', registry.npmrc,
      '--cache', path.join(work, 'caches', path.basename(app)), '--no-audit', '--no-fund'] });
    await registry.count();
    const started = Date.now();
    const installed = run(npmIn(INSTALLED), app, tools.env);
    const seconds = Number(((Date.now() - started) / 1000).toFixed(1));
    const tally = await registry.count();
    console.log(installed.output.trim());
    const warnings = installed.output.split('\n').filter((l) => WARNING.test(l) || SCRIPT_WARNING.test(l));
    const result = { name: c.name, status: installed.status, seconds, bytes: tally.bytes, warnings, faults: [] };
    results.push(result);
    const { faults } = result;
    if (installed.status !== 0) {
      faults.push(`exited with ${installed.status}:\n${installed.output}`);
      continue;
    }
    const fetched = [...new Set(tally.tarballs)].sort();
    if (fetched.join() !== [...INSTALLED].sort().join()) faults.push(`fetched ${fetched.join(', ')}`);
    const outcome = requireAs(app, tools.env, c.simulated);
    const ref = outcome.reference || {};
    result.referenceErrorText = ref.error;
    if (ref.code !== 'KQMEDIA_NO_REFERENCE_LIBRARY' || ref.platform !== c.found
      || String(ref.served) !== String(SERVED)) {
      faults.push(`@kqmedia/reference's libPath gave ${JSON.stringify(ref)}`);
    }
    result.errorText = outcome.error;
    if (outcome.code !== 'KQMEDIA_NO_BINARY') faults.push(`require gave ${JSON.stringify(outcome)}`);
    const expected = [`no binary loads on ${c.found}`, 'No prebuilt package fits this platform',
      ...PACKAGES.map((p) => p.name), BUILD_COMMAND];
    for (const text of expected) if (!String(outcome.error).includes(text)) faults.push(`the error does not say "${text}"`);
    if (!c.sourceBuild) continue;

    const realTools = { ...tools.env, PATH: process.env.PATH };
    const bare = run({ cmd: 'npx', args: ['kqmedia-build'] }, app, realTools);
    if (bare.status !== 1 || !/npm install --save-dev node-addon-api@\S+ node-api-headers@/.test(bare.output)
      || /^\s+at /m.test(bare.output)) {
      faults.push(`without the headers, the build said (${bare.status}):\n${bare.output}`);
    }
    result.buildMessage = bare.output.trim();
    const headers = run(npmIn(['--save-dev', 'node-addon-api', 'node-api-headers']), app, tools.env);
    if (headers.status !== 0) faults.push(`installing the headers failed:\n${headers.output}`);
    const buildStarted = Date.now();
    const built = run({ cmd: 'npx', args: ['kqmedia-build'] }, app, realTools);
    result.buildSeconds = Number(((Date.now() - buildStarted) / 1000).toFixed(1));
    if (built.status !== 0) faults.push(`the source build failed:\n${built.output}`);
    const after = requireAs(app, tools.env, c.simulated);
    if (after.names !== 20) faults.push(`after the source build, require gave ${JSON.stringify(after)}`);
  }
  return results;
}

async function main() {
  const { values } = parseCommandLine({ release: { type: 'string' }, 'no-platforms': { type: 'boolean' } },
    'node scripts/test-registry.js [--release FOLDER] [--no-platforms]');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kqmedia-registry-'));
  let release = values.release ? path.resolve(values.release) : null;
  if (!release) {
    release = path.join(work, 'release');
    execFileSync(process.execPath, [path.join(__dirname, 'release.js'), '--out', release], { stdio: 'inherit' });
  }
  const registry = await startRegistry(work);
  const results = [];
  let platforms = [];
  try {
    await registry.publish(release);
    await registry.publish(headerTarballs(work));
    const tools = baseEnv(work);
    for (const [name, manager] of Object.entries(managers(registry, work))) {
      console.log(`\n=== ${name}: install kqmedia and @kqmedia/reference, compose a frame, run the reference steps`);
      results.push(await managerCase(name, manager, registry, work, tools));
    }
    results.push(...await unsupportedCases(registry, work, tools));
    if (!values['no-platforms']) platforms = await install.runPlatforms(registry, work, ['win32-x64', 'linux-arm64']);
  } finally {
    await registry.stop();
  }
  console.log('\n=== registry installs (exit code, time, bytes downloaded, warnings)');
  for (const r of results) {
    const figures = r.status !== undefined ? ` (exit ${r.status}, ${r.seconds} s, ${r.bytes} bytes` +
      `, ${r.warnings.length ? `warnings: ${r.warnings.map((w) => w.trim()).join(' | ')}` : 'no warnings'})` : '';
    console.log(`${r.name}: ${r.faults.length ? 'FAILED' : 'ok'}${figures}${r.loaded ? `, loaded ${r.loaded}` : ''}`);
    for (const f of r.faults) console.log(`    ${f}`);
    if (r.devices) console.log(`    the reference library, Debian's libraries hidden, offered ${r.devices.join(', ')}`);
    if (r.errorText) console.log(`    require('kqmedia') threw:\n${r.errorText.replace(/^/gm, '      ')}`);
    if (r.referenceErrorText) {
      console.log(`    require('@kqmedia/reference').libPath threw:\n${r.referenceErrorText.replace(/^/gm, '      ')}`);
    }
    if (r.buildMessage) console.log(`    ${BUILD_NAME} without the headers:\n${r.buildMessage.replace(/^/gm, '      ')}`);
    if (r.buildSeconds !== undefined) console.log(`    ${BUILD_NAME} with them: built and loaded in ${r.buildSeconds} s`);
  }
  if (platforms.length) install.report(platforms);
  const all = [...results, ...platforms];
  const passed = all.filter((r) => r.faults.length === 0).length;
  console.log(`registry: ${passed} passed, ${all.length - passed} failed`);
  if (process.env.KQMEDIA_KEEP_REGISTRY === '1') console.log(`work folder: ${work}`);
  else fs.rmSync(work, { recursive: true, force: true });
  process.exit(passed === all.length ? 0 : 1);
}

main().catch((e) => {
  console.error(`test-registry: ${e.stack}`);
  process.exit(1);
});
