'use strict';
// Where the object layer of the package under test is: an installed package
// (KQMEDIA_ADDON naming its folder) brings its own, a checkout's is in lib/.
// `indexPath` is the package's index.js, which the layer requires.
const fs = require('node:fs');
const path = require('node:path');
const { addonPath } = require('../../helpers');

const root = path.resolve(__dirname, '..', '..', '..');
const base = !addonPath.endsWith('.node') && fs.existsSync(path.join(addonPath, 'lib', 'session', 'index.js'))
  ? addonPath : root;

module.exports = {
  indexPath: path.join(base, 'index.js'),
  sessionPath: path.join(base, 'lib', 'session', 'index.js'),
};
