'use strict';
// Copied into a project that installed kqmedia and run there: what
// require('kqmedia') gives and which binary it loaded, the addon's own
// answers before any context, and whether kqmedia/session loads; one JSON
// line after "@@".
const path = require('node:path');
const kq = require('kqmedia');

const pkg = path.dirname(require.resolve('kqmedia'));
const file = require(path.join(pkg, 'binding.js')).locate(pkg);
const names = Object.keys(kq);
const functions = names.every((n) => typeof kq[n] === 'function' && kq[n].name === n);
// Without a context no instance can be made: the addon's own answers.
const session = require('kqmedia/session');
console.log('@@' + JSON.stringify({ names, functions, file,
  done: kq.contextDone(), raw: kq.mediaRawInit('c', () => {}), jpg: kq.mediaConfluenceGetJpg(0),
  session: typeof session.open === 'function' && typeof session.KqMediaError === 'function' }));
