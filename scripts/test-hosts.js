#!/usr/bin/env node
// Runs the JavaScript suites (test/*.test.js) under the other Node-API hosts
// that the package supports, Bun and Deno, each through its own runner for
// node:test files: `bun test` and `deno test`. The binaries are the exact
// versions pinned in devDependencies (the npm packages bun and deno). The
// runner is the host itself, and the harness starts its scenario processes
// with process.execPath, so every scenario runs on that host too.
//
//   node scripts/test-hosts.js [bun|deno ...] [-- test files ...]
//
// KQMEDIA_BUN and KQMEDIA_DENO name another binary of either host, to try a
// version other than the pinned one.
//
// Exits non-zero when any host fails or cannot be found.
'use strict';
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { root, testFiles, parseCommandLine, ensureBuild } = require('./common');

// A test may wait up to a minute for a scenario of its own; Bun's default
// limit is five seconds.
const BUN_TIMEOUT_MS = 180000;

// Where a package's file would be, or null when the package is not installed.
function packageFile(name, ...rest) {
  try {
    return path.join(path.dirname(require.resolve(`${name}/package.json`)), ...rest);
  } catch {
    return null;
  }
}

// The package's own command once its postinstall has run, else the binary of
// the platform package that it depends on (an install with --ignore-scripts
// leaves only a stub in the command's place).
const arch = { x64: 'x64', arm64: 'aarch64' }[process.arch] || process.arch;

const hosts = {
  bun: {
    name: 'Bun',
    binaries: () => [process.env.KQMEDIA_BUN, packageFile('bun', 'bin', 'bun.exe'),
      packageFile(`@oven/bun-${process.platform}-${arch}`, 'bin', 'bun')],
    // `bun test` takes a path only when it starts with ./ or /.
    args: (files) => ['test', `--timeout=${BUN_TIMEOUT_MS}`, ...files.map((f) => `./${f}`)],
    summarize: summarizeBun,
  },
  deno: {
    name: 'Deno',
    binaries: () => [process.env.KQMEDIA_DENO, packageFile('deno', 'deno'),
      packageFile(`@deno/${process.platform}-${process.arch}-glibc`, 'deno')],
    // The suites are CommonJS in .js files, so detection must be on; they
    // are plain JavaScript, so there is nothing to type-check.
    args: (files) => ['test', '--allow-all', '--no-check', '--unstable-detect-cjs', ...files],
    summarize: summarizeDeno,
  },
};

function parseArgs() {
  const { before: head, after: files } = parseCommandLine({},
    'node scripts/test-hosts.js [host ...] [-- test files ...]');
  for (const h of head) if (!hosts[h]) throw new Error(`not a host: ${h} (one of ${Object.keys(hosts)})`);
  return { names: head.length ? head : Object.keys(hosts), files };
}

function chosenTestFiles(explicit) {
  if (explicit.length) return explicit.map((f) => path.relative(root, path.resolve(f)));
  return testFiles();
}

// Bun closes with " 129 pass", " 9 skip", " 11 fail" and lists what failed
// as "(fail) name".
function summarizeBun(text) {
  const count = (key) => {
    const m = new RegExp(`^ (\\d+) ${key}$`, 'm').exec(text);
    return m ? Number(m[1]) : 0;
  };
  const failed = new Set();
  for (const m of text.matchAll(/^\(fail\) (.*?)(?: \[[\d.]+m?s\])?$/gm)) failed.add(m[1]);
  const found = /^Ran \d+ tests? across/m.test(text);
  return { found, pass: count('pass'), skip: count('skip'), fail: count('fail'), failed: [...failed] };
}

// Deno closes with "ok | 131 passed (46 steps) | 0 failed | 9 ignored" and
// marks each failed test "... FAILED".
function summarizeDeno(text) {
  // eslint-disable-next-line no-control-regex -- Deno's colour codes start with ESC.
  const plain = text.replace(/\x1b\[[0-9;]*m/g, '');
  const m = /^(?:ok|FAILED) \| (\d+) passed(?: \(\d+ steps?\))? \| (\d+) failed(?: \(\d+ steps?\))?(?: \| (\d+) ignored)?/m
    .exec(plain);
  const failed = [];
  for (const f of plain.matchAll(/^(.*) \.\.\. FAILED/gm)) failed.push(f[1].trim());
  return m
    ? { found: true, pass: Number(m[1]), fail: Number(m[2]), skip: Number(m[3] || 0), failed }
    : { found: false, pass: 0, fail: 0, skip: 0, failed };
}

// Runs one host's suites with its output shown as it comes and kept for the
// summary.
function runHost(host, binary, files, logFile) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(binary, host.args(files), {
      cwd: root,
      // Deno's own colours would hide its summary from the parser.
      env: { ...process.env, NO_COLOR: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const out = fs.createWriteStream(logFile);
    let text = '';
    for (const stream of [child.stdout, child.stderr]) {
      stream.on('data', (chunk) => {
        text += chunk;
        out.write(chunk);
        (stream === child.stdout ? process.stdout : process.stderr).write(chunk);
      });
    }
    child.on('close', (status, signal) => {
      out.end();
      resolve({ status, signal, seconds: Math.round((Date.now() - started) / 1000), text });
    });
  });
}

async function main() {
  const { names, files } = parseArgs();
  ensureBuild();
  const list = chosenTestFiles(files);
  const reportDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kqmedia-hosts-'));
  const results = [];

  for (const key of names) {
    const host = hosts[key];
    let binary;
    let version;
    for (const candidate of host.binaries()) {
      if (!candidate || !fs.existsSync(candidate)) continue;
      try {
        const said = execFileSync(candidate, ['--version'],
          { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
        binary = candidate;
        version = `${host.name} ${(/\d+\.\d+\.\d+\S*/.exec(said) || [said.trim()])[0]}`;
        break;
      } catch {
        // A stub or a binary for another machine: try the next one.
      }
    }
    if (!binary) {
      results.push({ host, ok: false, error: 'not installed (npm ci installs it from devDependencies)' });
      continue;
    }
    console.log(`\n=== ${version} (${binary})`);
    const logFile = path.join(reportDir, `${key}.log`);
    const r = await runHost(host, binary, list, logFile);
    const summary = host.summarize(r.text);
    const ok = r.status === 0 && summary.found && summary.fail === 0 && summary.pass > 0;
    results.push({ host, version, ok, ...r, ...summary });
  }

  console.log('\n=== Hosts');
  let pass = 0;
  let fail = 0;
  let skip = 0;
  for (const r of results) {
    if (r.error) {
      console.log(`${r.host.name}: not run: ${r.error}`);
      fail++;
      continue;
    }
    pass += r.pass;
    fail += r.fail;
    skip += r.skip;
    const how = r.status === null ? `, ended by ${r.signal}` : (r.ok ? '' : `, exit status ${r.status}`);
    console.log(`${r.version}: ${r.ok ? 'ok' : 'FAILED'} (${r.pass} passed, ${r.fail} failed, ` +
      `${r.skip} skipped, ${r.seconds} s${how})${r.found ? '' : ', no summary in its output'}`);
    for (const name of r.failed) console.log(`    not ok: ${name}`);
  }
  console.log(`Logs: ${reportDir}`);
  console.log(`hosts: ${pass} passed, ${fail} failed, ${skip} skipped`);
  process.exit(results.every((r) => r.ok) ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
