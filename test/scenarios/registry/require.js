'use strict';
// Run in a project that installed kqmedia: require('kqmedia') and print the
// outcome as one JSON line after "@@" (the error's message and code when it
// throws), so a platform without a binary shows the loader's error; the same
// for reading @kqmedia/reference's libPath.
const { createRequire } = require('node:module');
const path = require('node:path');

const appRequire = createRequire(path.join(process.cwd(), 'package.json'));
let outcome;
try {
  outcome = { names: Object.keys(appRequire('kqmedia')).length };
} catch (error) {
  outcome = { error: error.message, code: error.code };
}
// And @kqmedia/reference's libPath, where the project installed it.
try {
  const { libPath } = appRequire('@kqmedia/reference');
  outcome.reference = { libPath };
} catch (error) {
  outcome.reference = error.code === 'MODULE_NOT_FOUND' ? undefined
    : { error: error.message, code: error.code, platform: error.platform, served: error.served };
}
console.log(`@@${JSON.stringify(outcome)}`);
