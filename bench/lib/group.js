'use strict';
// What every benchmark group shares: the stand-in's script, the addon and the
// bench-only module loaded from the build folder, rounds that interleave the
// variants, and the summary of a series of samples.
const fs = require('node:fs');
const paths = require('./paths');

const ROUNDS = Math.max(1, Number(process.env.KQBENCH_ROUNDS) || 7);
// Scales every count, for trying the harness out quickly; the figures then
// do not follow their definitions, so bench/run.js files them apart.
const SCALE = Number(process.env.KQBENCH_SCALE) || 1;

// n × SCALE, rounded to a multiple of `unit` (at least one unit).
function scaled(n, unit = 1) {
  return Math.max(unit, Math.round((n * SCALE) / unit) * unit);
}

// Sets the stand-in's script for this process; it is read at KQContextInit.
// Without a journal the stand-in's setters return at once.
function useScript(script) {
  delete process.env.KQSTANDIN_SCRIPT;
  delete process.env.KQSTANDIN_JOURNAL;
  process.env.KQSTANDIN_SCRIPT_JSON = JSON.stringify({ journal: false, ...script });
}

// The addon with a context on the stand-in. The addon writes plain lines to
// standard output, which the parent keeps out of the report.
function loadAddon() {
  const kq = require(paths.addon);
  const status = kq.contextInit('', paths.standin, 0, 0, '');
  if (status !== 0) throw new Error(`contextInit on the stand-in gave ${status}`);
  return kq;
}

function loadNative() {
  return require(paths.native);
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1], samples };
}

function progress(message) {
  process.stderr.write(`  ${message}\n`);
}

// Runs one warm-up round, then ROUNDS measured rounds, each of which runs
// every variant once. A variant is { name, run(warmup, chunks) } whose run
// resolves to its sample for that round. With chunks > 1 a round runs every
// variant that many times, each time for 1/chunks of its work, the variants
// taking turns (starting one further along each time), and the variant's
// sample is the mean of its parts: a burst of load from elsewhere on the
// machine then falls on all the variants alike.
async function interleave(label, variants, { chunks = 1 } = {}) {
  const samples = Object.fromEntries(variants.map((v) => [v.name, []]));
  for (let round = 0; round <= ROUNDS; round++) {
    const warmup = round === 0;
    const parts = Object.fromEntries(variants.map((v) => [v.name, []]));
    for (let c = 0; c < chunks; c++) {
      for (let k = 0; k < variants.length; k++) {
        const variant = variants[(c + k) % variants.length];
        parts[variant.name].push(await variant.run(warmup, chunks));
      }
    }
    if (!warmup) {
      for (const [name, p] of Object.entries(parts)) samples[name].push(p.reduce((a, b) => a + b, 0) / p.length);
    }
    progress(`${label}: ${warmup ? 'warm-up' : `round ${round}/${ROUNDS}`} done`);
  }
  return Object.fromEntries(Object.entries(samples).map(([k, v]) => [k, summary(v)]));
}

function nowNs() {
  return process.hrtime.bigint();
}

function elapsedNs(start) {
  return Number(process.hrtime.bigint() - start);
}

// Resident set and its peak, in bytes, from /proc (Linux).
function memoryStatus() {
  const text = fs.readFileSync('/proc/self/status', 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)[1]) * 1024;
  return { rss: kib('VmRSS'), peak: kib('VmHWM') };
}

// Starts a new peak: the kernel sets VmHWM back to the current resident set.
function resetPeak() {
  fs.writeFileSync('/proc/self/clear_refs', '5');
}

// Gives finished work back before a memory reading: full collections, a turn
// of the event loop for handles that close there, free pages to the system.
async function settle(native) {
  for (let i = 0; i < 3; i++) {
    global.gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  native.trim();
}

// Sends the group's result to the parent and ends the process; an error ends
// it with a message and status 1.
function main(body) {
  body().then(
    (result) => {
      process.send({ result }, () => process.exit(0));
    },
    (error) => {
      process.stderr.write(`${error && error.stack ? error.stack : error}\n`);
      process.exit(1);
    });
}

// Variants for interleave() from loops that each make n calls and answer
// the OR of their statuses: time per call, a tenth of the calls in the
// warm-up, and a failure when any call did not answer 0.
function callLoops(loops, calls) {
  return Object.entries(loops).map(([name, loop]) => ({
    name,
    async run(warmup, chunks) {
      const n = (warmup ? calls / 10 : calls) / chunks;
      const start = nowNs();
      const status = loop(n);
      const ns = elapsedNs(start) / n;
      if (status !== 0) throw new Error(`${name}: a call did not answer 0`);
      return ns;
    },
  }));
}

module.exports = {
  callLoops, ROUNDS, SCALE, scaled, useScript, loadAddon, loadNative, summary, progress, interleave, nowNs, elapsedNs,
  memoryStatus, resetPeak, settle, main,
};
