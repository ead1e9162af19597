'use strict';
// TRANSITIONAL: scripts/test-pack.js still reads the names from here; they
// come from the one list (test/contract.js).
module.exports = require('./contract').FUNCTIONS;
