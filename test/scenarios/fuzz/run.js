'use strict';
// A property run of test/fuzz-calls.js from params.start: params.runs runs of
// params.callsPerRun calls. Emits its summary, or with params.trace every
// call's answer, with Math.random made to throw (nothing may draw from it);
// a failure is emitted as { error }.
const path = require('node:path');
const { kq, lib, emit, params } = require('../prelude');

const { start, runs, callsPerRun } = params;
if (params.trace) Math.random = () => { throw new Error('Math.random was called'); };
const { run } = require(path.join(__dirname, '..', '..', 'fuzz-calls.js'));
try {
  if (params.trace) {
    const trace = [];
    run(kq, lib, { start, runs, callsPerRun,
      onCall: (name, answer, threw) => trace.push(threw ? name + ' threw' : name + ' ' + JSON.stringify(answer)) });
    emit({ trace });
  } else {
    emit(run(kq, lib, { start, runs, callsPerRun }));
  }
} catch (e) {
  emit({ error: String(e && e.message) });
}
