'use strict';
// The layers of layer-table.js that params.names names, as one list.
const { kq, emit, params } = require('../prelude');
const { open, close } = require('./open');
const LAYERS = require('./layer-table');

const h = open();
emit(kq.mediaConfluenceProc(h, params.names.map((name) => LAYERS[name]())));
close(h);
