#!/usr/bin/env node
// npm run bench: builds what it needs, runs each group of benchmarks in a
// process of its own (one after another, so that they do not compete for
// the cores), prints the figures as a Markdown table and writes them to
// bench/results/latest.json.
//
// Environment: KQMEDIA_BUILD_DIR (the build folder, build/ by default);
// for trying the harness out, KQBENCH_ONLY (a comma list of groups),
// KQBENCH_ROUNDS (measured rounds, 7 by default) and KQBENCH_SCALE (a factor
// on every count). A run that uses any of these writes
// bench/results/partial.json instead of latest.json.
'use strict';
const { fork } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const paths = require('./lib/paths');
const { buildAll } = require('./lib/build');
const { figures } = require('./lib/figures');
const { ROUNDS, SCALE } = require('./lib/group');

// Each group, with the Node options its process needs beyond --expose-gc.
const GROUPS = [
  { name: 'calls' },
  { name: 'layers' },
  { name: 'events' },
  { name: 'latency' },
  { name: 'memory' },
  // The object layer (kqmedia/session) over the raw functions.
  { name: 'objects' },
  // A fixed young generation: the heap must not grow its semi-spaces in the
  // middle of a resident-set comparison.
  { name: 'churn', node: ['--min-semi-space-size=16', '--max-semi-space-size=16'] },
  // Composition off the event loop against composition on it.
  { name: 'async' },
  // The reference media library's composition against sharp's.
  { name: 'compose' },
];

// The compose figure: frames per second against sharp's, as a ratio.
function composeFigure(compose) {
  const ratio = compose.detail.ratio;
  return {
    figure: '1920×1080 scene composed to JPEG vs sharp',
    value: ratio,
    unit: '× sharp frame rate',
    target: '≥ 2',
    met: ratio >= 2,
    detail: { ...compose.detail, fps: compose.value },
    behind: `ours ${compose.value} frames/s, sharp ${compose.detail.sharpFps} frames/s`,
  };
}

function runGroup(group) {
  return new Promise((resolve, reject) => {
    const file = path.join(__dirname, 'groups', `${group.name}.js`);
    const child = fork(file, [], {
      execArgv: ['--expose-gc', ...(group.node || [])],
      stdio: ['ignore', 'pipe', 'inherit', 'ipc'],
    });
    // The addon's own plain lines go to standard output; they are kept out of
    // the report and shown only when the group fails.
    let stdout = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    let result;
    child.on('message', (message) => { result = message.result; });
    child.on('exit', (code, signal) => {
      if (code === 0 && result) resolve(result);
      else reject(new Error(`group ${group.name} failed (${signal || `status ${code}`})\n${stdout}`));
    });
  });
}

function formatNumber(value) {
  if (!Number.isFinite(value)) return String(value);
  if (Math.abs(value) >= 100) return value.toFixed(0);
  if (Math.abs(value) >= 10) return value.toFixed(1);
  return value.toFixed(2);
}

function table(results) {
  const lines = [
    '| id | figure | value | unit | target | met | median (min – max) behind it |',
    '|---|---|---|---|---|---|---|',
  ];
  for (const [id, f] of Object.entries(results)) {
    lines.push(`| ${id} | ${f.figure} | ${formatNumber(f.value)} | ${f.unit} | ${f.target} | ${f.met === null ? '—' : f.met ? 'yes' : '**no**'} | ${f.behind} |`);
  }
  return lines.join('\n');
}

async function main() {
  const started = Date.now();
  const only = (process.env.KQBENCH_ONLY || '').split(',').map((s) => s.trim()).filter(Boolean);
  const unknown = only.filter((name) => !GROUPS.some((g) => g.name === name));
  if (unknown.length) throw new Error(`unknown group(s): ${unknown.join(', ')}`);
  const groups = only.length ? GROUPS.filter((g) => only.includes(g.name)) : GROUPS;

  process.stderr.write(`building into ${paths.buildDir}\n`);
  buildAll();

  const raw = {};
  for (const group of groups) {
    const t0 = Date.now();
    process.stderr.write(`group ${group.name}\n`);
    raw[group.name] = await runGroup(group);
    process.stderr.write(`group ${group.name}: ${((Date.now() - t0) / 1000).toFixed(0)} s\n`);
  }

  const { compose, ...measured } = raw;
  const computed = figures(measured);
  if (compose) computed.compose_vs_sharp = composeFigure(compose);
  const json = {};
  for (const [id, f] of Object.entries(computed)) {
    json[id] = { value: f.value, unit: f.unit, target: f.target, met: f.met, detail: f.detail };
  }
  fs.mkdirSync(paths.resultsDir, { recursive: true });
  const partial = only.length > 0 || ROUNDS < 7 || SCALE !== 1;
  const out = path.join(paths.resultsDir, partial ? 'partial.json' : 'latest.json');
  fs.writeFileSync(out, `${JSON.stringify(json, null, 2)}\n`);

  console.log(table(computed));
  const targeted = Object.values(computed).filter((f) => f.met !== null);
  console.log(`\n${targeted.filter((f) => f.met).length} of ${targeted.length} targets met; ` +
    `${((Date.now() - started) / 1000).toFixed(0)} s in all; written to ${path.relative(paths.root, out)}`);
}

main().catch((error) => {
  process.stderr.write(`${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
});
