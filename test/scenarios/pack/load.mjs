// Copied into a project that installed kqmedia and run there: the ES module
// entry gives the very object of require('kqmedia') as its default and the
// functions by name, and kqmedia/session imports; one JSON line after "@@".
import kq, { contextDone } from 'kqmedia';
import { open } from 'kqmedia/session';
import { createRequire } from 'node:module';

const same = kq === createRequire(import.meta.url)('kqmedia') && contextDone === kq.contextDone &&
  typeof open === 'function';
console.log('@@' + JSON.stringify({ same, done: contextDone() }));
