'use strict';
// The addon's own exports object: exactly the twenty functions, from the
// platform package that fits or a build from source (binding.js).
module.exports = require('./binding').load(__dirname);
