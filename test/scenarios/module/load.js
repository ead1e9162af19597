'use strict';
// Only loads the addon (through the prelude): what loading writes is the
// test's.
require('../prelude');
