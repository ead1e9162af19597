// Types of the ES module entry (index.mjs): the twenty functions as named
// exports, and the addon's exports object (what require('kqmedia') returns)
// as the default export. The declarations themselves are in index.d.ts.
import kq = require('./index.js');

export * from './index.js';
export default kq;
