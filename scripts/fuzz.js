#!/usr/bin/env node
// A longer property run than CI's: `npm run fuzz -- --runs N [--start S]`.
'use strict';
const path = require('node:path');
const { runScenario } = require('../test/helpers');
const { parseCommandLine } = require('./common');

const { values } = parseCommandLine({
  runs: { type: 'string', default: '5000' },
  start: { type: 'string', default: String(Date.now() % 2 ** 31) },
}, 'npm run fuzz -- [--runs N] [--start S]');
const runs = Number(values.runs);
const start = Number(values.start);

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
