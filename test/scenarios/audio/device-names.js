'use strict';
// mediaAudCapStart with each of params.names.
const { kq, params } = require('../prelude');
const { open } = require('./open');

const { cb } = open();
const h = kq.mediaAudCapInit(cb);
for (const name of params.names) kq.mediaAudCapStart(h, name, cb);
kq.mediaAudCapDone(h);
kq.contextDone();
