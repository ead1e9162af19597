'use strict';
// The calls of one table of tables.js (params.table), one after another.
const { kq, lib, emit, params } = require('../prelude');
const tables = require('./tables');

const table = tables[params.table];
const values = table.setup(kq, lib);
emit('ready');
for (const row of table.rows) emit(row.call(kq, values));
emit('end');
if (table.after) table.after(kq, values, emit);
kq.contextDone();
