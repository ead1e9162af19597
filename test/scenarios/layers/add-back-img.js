'use strict';
// Each layer of layer-table.js that params.names names, alone.
const { kq, emit, params } = require('../prelude');
const { open, close, attempt } = require('./open');
const LAYERS = require('./layer-table');

const h = open();
for (const name of params.names) emit(attempt(() => kq.mediaConfluenceAddBackImg(h, LAYERS[name]())));
close(h);
