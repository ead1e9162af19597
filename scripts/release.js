#!/usr/bin/env node
// Makes every tarball of a release into one folder:
//
//   kqmedia-VERSION.tgz                    the JavaScript, the types and the sources;
//                                          lists each platform package below as an
//                                          optional dependency of exactly VERSION
//   kqmedia-win32-x64-VERSION.tgz          @kqmedia/win32-x64: kqmedia.node, os/cpu
//   kqmedia-linux-x64-gnu-VERSION.tgz      @kqmedia/linux-x64-gnu: also libc glibc
//   kqmedia-linux-arm64-gnu-VERSION.tgz    @kqmedia/linux-arm64-gnu: also libc glibc
//   kqmedia-reference-VERSION.tgz          @kqmedia/reference: the JavaScript and types
//                                          of media/package/; lists each reference
//                                          platform package below, exactly VERSION
//   kqmedia-reference-linux-x64-gnu-VERSION.tgz    @kqmedia/reference-linux-x64-gnu:
//   kqmedia-reference-linux-arm64-gnu-VERSION.tgz  the reference media library of
//                                          that platform, os/cpu/libc as above
//
// The reference platform packages are those of media/package/index.js's list;
// a platform joins the release when it joins that list (its library is built
// and checked by the prebuild beside the addon's binary).
//
// The binaries are built and checked first, as `npm run prebuild` does
// (--no-build: the ones already in prebuilds/, checked again). No package has
// an install script. Each package is staged in a folder of its own and packed
// there by npm; a plain `npm pack` in the checkout stops (--refuse-pack, its
// prepack step), as its package.json names no platform package.
//
//   node scripts/release.js [--out FOLDER] [--no-build]
//     FOLDER  where the tarballs go (out/release); emptied of old tarballs first
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, parseCommandLine } = require('./common');

const REFERENCE_SOURCE = path.join(root, 'media', 'package');
const REFERENCE_FILES = ['index.js', 'index.mjs', 'index.d.ts', 'index.d.mts', 'README.md'];

const REFUSE = [
  'kqmedia: a plain `npm pack` (or `npm publish`) of the checkout would make a kqmedia that names no',
  'platform package, and so installs no binary. Make the release instead: `npm run release`',
  '(all tarballs, kqmedia and one per platform, into out/release/).',
];

// The main package's manifest as published: no scripts and no development
// dependencies; the platform packages as exact optional dependencies.
function mainManifest(pkg, targets) {
  const { scripts, devDependencies, ...published } = pkg;
  void scripts;
  void devDependencies;
  published.optionalDependencies = Object.fromEntries(Object.values(targets).map((t) => [t.package, pkg.version]));
  return published;
}

// @kqmedia/reference as published: its platform packages, from the one list
// in its index.js, as exact optional dependencies.
function referenceManifest(pkg, packages) {
  return {
    name: '@kqmedia/reference',
    version: pkg.version,
    description: 'The reference media library of kqmedia, prebuilt for each platform: require(\'@kqmedia/reference\').libPath',
    license: pkg.license,
    main: 'index.js',
    types: 'index.d.ts',
    exports: {
      '.': {
        import: { types: './index.d.mts', default: './index.mjs' },
        require: { types: './index.d.ts', default: './index.js' },
      },
      './package.json': './package.json',
    },
    files: REFERENCE_FILES,
    optionalDependencies: Object.fromEntries(packages.map((p) => [p.name, pkg.version])),
    engines: pkg.engines,
  };
}

function referencePlatformManifest(pkg, ref) {
  return {
    name: ref.name,
    version: pkg.version,
    description: `The reference media library of kqmedia for ${ref.platform}-${ref.arch}${ref.libc ? ` ${ref.libc}` : ''}`,
    license: pkg.license,
    files: [ref.file],
    // Yarn's Plug'n'Play then puts the library on disk, where it can be loaded.
    preferUnplugged: true,
    os: [ref.platform],
    cpu: [ref.arch],
    ...(ref.libc ? { libc: [ref.libc] } : {}),
  };
}

function platformManifest(pkg, target) {
  const { platform, arch, libc } = target.host;
  return {
    name: target.package,
    version: pkg.version,
    description: `The ${platform}-${arch}${libc ? ` ${libc}` : ''} binary of kqmedia (Node-API 8)`,
    license: pkg.license,
    main: target.file,
    files: [target.file],
    os: [platform],
    cpu: [arch],
    ...(libc ? { libc: [libc] } : {}),
    engines: pkg.engines,
  };
}

// The files that npm would pack from the checkout (its `files` list).
function checkoutFiles() {
  const out = execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'],
    { cwd: root, encoding: 'utf8', maxBuffer: 64 << 20 });
  return JSON.parse(out)[0].files.map((f) => f.path).filter((f) => f !== 'package.json');
}

function pack(dir, out) {
  const r = execFileSync('npm', ['pack', '--json', '--pack-destination', out], { cwd: dir, encoding: 'utf8' });
  const [info] = JSON.parse(r);
  return { name: info.name, file: path.join(out, info.filename), size: info.size, files: info.entryCount };
}

function writeJson(file, value) {
  fs.writeFileSync(file, `${JSON.stringify(value, null, 2)}\n`);
}

// Builds (or takes) and checks the three binaries; returns their folder.
function binaries(build) {
  const prebuild = require('./prebuild');
  const folder = path.join(root, 'prebuilds');
  if (build) {
    const r = spawnSync(process.execPath, [path.join(__dirname, 'prebuild.js')], { stdio: 'inherit' });
    if (r.status !== 0) throw new Error('the prebuild failed');
    return folder;
  }
  for (const [name, target] of Object.entries(prebuild.TARGETS)) {
    const files = [[target.file, 'addon'], ...(target.reference ? [[target.reference.file, 'reference']] : [])];
    for (const [base, kind] of files) {
      const file = path.join(folder, name, base);
      if (!fs.existsSync(file)) throw new Error(`${path.relative(root, file)} is missing: run without --no-build`);
      const { faults } = prebuild.check(name, file, kind);
      if (faults.length) throw new Error(`${path.relative(root, file)}: ${faults.join('; ')}`);
    }
  }
  return folder;
}

// @kqmedia/reference and one package per platform of its list, each library
// taken from the prebuild folder of the target that it fits.
function referencePackages(pkg, targets, prebuilds, stage, out) {
  const { PACKAGES } = require('../media/package');
  const main = path.join(stage, 'reference');
  fs.mkdirSync(main);
  for (const f of REFERENCE_FILES) fs.copyFileSync(path.join(REFERENCE_SOURCE, f), path.join(main, f));
  writeJson(path.join(main, 'package.json'), referenceManifest(pkg, PACKAGES));
  const packed = [pack(main, out)];
  for (const ref of PACKAGES) {
    const name = Object.keys(targets).find((n) => targets[n].reference?.package === ref.name);
    if (!name) throw new Error(`no prebuild target builds ${ref.name}`);
    const dir = path.join(stage, ref.name.replace('@kqmedia/', ''));
    fs.mkdirSync(dir);
    fs.copyFileSync(path.join(prebuilds, name, ref.file), path.join(dir, ref.file));
    writeJson(path.join(dir, 'package.json'), referencePlatformManifest(pkg, ref));
    packed.push(pack(dir, out));
  }
  return packed;
}

function release({ out, build }) {
  const { TARGETS } = require('./prebuild');
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const prebuilds = binaries(build);
  fs.mkdirSync(out, { recursive: true });
  for (const f of fs.readdirSync(out)) if (f.endsWith('.tgz')) fs.rmSync(path.join(out, f));
  const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'kqmedia-release-'));
  try {
    const main = path.join(stage, 'kqmedia');
    for (const f of checkoutFiles()) {
      fs.mkdirSync(path.dirname(path.join(main, f)), { recursive: true });
      fs.copyFileSync(path.join(root, f), path.join(main, f));
    }
    writeJson(path.join(main, 'package.json'), mainManifest(pkg, TARGETS));
    const packed = [pack(main, out)];
    for (const [name, target] of Object.entries(TARGETS)) {
      const dir = path.join(stage, name);
      fs.mkdirSync(dir);
      fs.copyFileSync(path.join(prebuilds, name, target.file), path.join(dir, target.file));
      writeJson(path.join(dir, 'package.json'), platformManifest(pkg, target));
      packed.push(pack(dir, out));
    }
    packed.push(...referencePackages(pkg, TARGETS, prebuilds, stage, out));
    console.log(`\nrelease ${pkg.version} in ${out}:`);
    for (const p of packed) console.log(`  ${path.basename(p.file)}: ${p.name}, ${p.size} bytes, ${p.files} files`);
    return packed;
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
}

function main() {
  const { values } = parseCommandLine({
    out: { type: 'string' }, 'no-build': { type: 'boolean' }, 'refuse-pack': { type: 'boolean' },
  }, 'node scripts/release.js [--out FOLDER] [--no-build]');
  if (values['refuse-pack']) {
    console.error(REFUSE.join('\n'));
    process.exit(1);
  }
  release({ out: path.resolve(values.out || path.join(root, 'out', 'release')), build: !values['no-build'] });
}

if (require.main === module) {
  try {
    main();
  } catch (error) {
    console.error(`release: ${error.message}`);
    process.exit(1);
  }
}
module.exports = { release, mainManifest, platformManifest, referenceManifest, referencePlatformManifest };
