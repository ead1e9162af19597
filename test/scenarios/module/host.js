'use strict';
// The host the scenario runs on.
const { emit } = require('../prelude');

emit([process.versions.bun ?? null, process.versions.deno ?? null, process.version]);
