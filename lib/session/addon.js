'use strict';
// The addon the layer drives: the package's twenty functions, and under
// Symbol.for('kqmedia/session') the private entry that the layer alone uses.
// Every file of the layer takes the addon from here. A binary without that
// entry is refused here, as the layer loads, so that no file meets its absence
// first.
const kq = require('../../index.js');

if (!kq[Symbol.for('kqmedia/session')]) {
  throw new Error('kqmedia/session: the loaded kqmedia binary has no entry for the object layer; ' +
    'rebuild it (npm run compile) or install a matching version');
}

module.exports = kq;
