'use strict';
// The compose group: the reference media library against sharp, in a process
// of its own like every group.
const bench = require('../compose');

bench().then((result) => {
  process.send({ result }, () => process.exit(0));
}, (error) => {
  process.stderr.write(`${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
});
