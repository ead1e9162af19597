'use strict';
// Run in a project that installed kqmedia: require('kqmedia') and print the
// outcome as one JSON line after "@@" (the error's message and code when it
// throws), so a platform without a binary shows the loader's error.
const { createRequire } = require('node:module');
const path = require('node:path');

const appRequire = createRequire(path.join(process.cwd(), 'package.json'));
let outcome;
try {
  outcome = { names: Object.keys(appRequire('kqmedia')).length };
} catch (error) {
  outcome = { error: error.message, code: error.code };
}
console.log(`@@${JSON.stringify(outcome)}`);
