'use strict';
// The one parser of what a child process printed: the addon's log lines, its
// plain lines and the results a scenario or a probe wrote after "@@". The
// suites (helpers.js) and the install checks of scripts/ read output with it.
// "[2024-3-7 9:5:2.41][zidivezer] message"
const LOG_LINE = /^\[(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\.(\d+)\]\[zidivezer\] (.*)$/s;
// What a scenario's emit() writes before its JSON value (scenarios/prelude.js).
const RESULT_PREFIX = '@@';

// A child's standard output, parsed once: every line; the log messages (text
// after the prefix); the plain lines; the emitted results; and the steps,
// one per emitted result, each holding that value and the log messages
// written since the previous emit, so that each call's lines can be checked
// on their own. A last step (value undefined) holds the messages after the
// last emit.
function parseOutput(stdout) {
  const lines = stdout.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  const logs = [];
  const plain = [];
  const results = [];
  const steps = [];
  let since = [];
  for (const line of lines) {
    const m = LOG_LINE.exec(line);
    if (m) {
      logs.push(m[8]);
      since.push(m[8]);
    } else if (line.startsWith(RESULT_PREFIX)) {
      const value = JSON.parse(line.slice(RESULT_PREFIX.length));
      results.push(value);
      steps.push({ value, logs: since });
      since = [];
    } else {
      plain.push(line);
    }
  }
  steps.push({ value: undefined, logs: since });
  return { lines, logs, plain, results, steps };
}

module.exports = { LOG_LINE, RESULT_PREFIX, parseOutput };
