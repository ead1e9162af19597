#!/usr/bin/env node
// A longer property run than CI's: `npm run fuzz -- --runs N [--start S]`.
'use strict';
const path = require('node:path');
const { runScenario } = require('../test/helpers');

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = arg('runs', 5000);
const start = arg('start', Date.now() % 2 ** 31);

runScenario(`
  const { run } = require(${JSON.stringify(path.join(__dirname, '..', 'test', 'fuzz-calls.js'))});
  try { emit(run(kq, lib, { start: ${start}, runs: ${runs}, callsPerRun: 60 })); }
  catch (e) { emit({ error: String(e && e.message) }); }
`, { timeout: 0, env: { KQSTANDIN_JOURNAL: '' } }).then((r) => {
  const [result] = r.results;
  console.log(`start ${start}, runs ${runs}:`, result ?? `no result (status ${r.status}, signal ${r.signal})`);
  if (r.stderr) console.error(r.stderr);
  process.exit(r.status === 0 && result && !result.error ? 0 : 1);
});
