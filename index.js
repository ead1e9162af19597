'use strict';
// The addon's own exports object: exactly the twenty functions.
module.exports = require('node-gyp-build')(__dirname);
