#!/usr/bin/env node
// A longer property run than CI's: `npm run fuzz -- --runs N [--start S]`.
'use strict';
const { runScenario } = require('../test/helpers');
const { parseCommandLine } = require('./common');

const { values } = parseCommandLine({
  runs: { type: 'string', default: '5000' },
  start: { type: 'string', default: String(Date.now() % 2 ** 31) },
}, 'npm run fuzz -- [--runs N] [--start S]');
const runs = Number(values.runs);
const start = Number(values.start);

runScenario('fuzz/run', { params: { start, runs, callsPerRun: 60 }, timeout: 0, env: { KQSTANDIN_JOURNAL: '' } })
  .then((r) => {
    const [result] = r.results;
    console.log(`start ${start}, runs ${runs}:`, result ?? `no result (status ${r.status}, signal ${r.signal})`);
    if (r.stderr) console.error(r.stderr);
    process.exit(r.status === 0 && result && !result.error ? 0 : 1);
  });
