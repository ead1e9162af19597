'use strict';
// Whose object layer is under test: an installed package (KQMEDIA_ADDON
// naming its folder) brings its own, a checkout's is in lib/.
const fs = require('node:fs');
const path = require('node:path');
const { addonPath } = require('../../helpers');

const root = path.resolve(__dirname, '..', '..', '..');
const packageRoot = !addonPath.endsWith('.node') && fs.existsSync(path.join(addonPath, 'lib', 'session', 'index.js'))
  ? addonPath : root;

module.exports = { packageRoot };
