'use strict';
// The layer over a binary that has the twenty functions and not the layer's
// private entry, as a binary of another version would: loading the layer
// throws. Starts without the prelude, which would bind the layer to the
// whole addon.
const { addonFile } = require('../../helpers');
const { bindSession } = require('../../bind-session');
const { packageRoot } = require('./paths');

const kq = require(addonFile);
bindSession(Object.fromEntries(Object.keys(kq).map((k) => [k, kq[k]])), packageRoot);
