// Copied into an application that has the package installed (module.test.js)
// and run there: the package imported by its name as an ES module, in each
// of its forms, against what require() gives.
import kq from 'kqmedia';
import * as ns from 'kqmedia';
import { contextDone, mediaRawInit } from 'kqmedia';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const pkg = path.dirname(require.resolve('kqmedia'));
const native = require(path.join(pkg, 'binding.js')).load(pkg);
const named = Object.keys(ns).filter((n) => n !== 'default');
console.log('@@' + JSON.stringify({
  requireIsNative: require('kqmedia') === native,
  defaultIsRequire: kq === require('kqmedia'),
  defaultKeys: Object.keys(kq),
  namespaceKeys: Object.keys(ns),
  namespaceDefault: ns.default === kq,
  sameFunctions: named.filter((n) => ns[n] !== kq[n]),
  namedImports: contextDone === kq.contextDone && mediaRawInit === kq.mediaRawInit,
  answers: [contextDone(), mediaRawInit('c', () => {}), ns.mediaConfluenceGetJpg(0)],
}));
