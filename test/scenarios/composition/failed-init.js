'use strict';
// mediaConfluenceInit after the set-up params.row names, with its arguments.
const { kq, lib, emit, params } = require('../prelude');

const open = (main = lib.main) => kq.contextInit('', main, 1, 0, '');
const fine = ['cfg', () => {}];
// Each: the set-up, and the arguments of mediaConfluenceInit.
const rows = {
  'there is no context': [() => { open(); kq.contextDone(); }, fine],
  'the context lacks KQMediaCombineInit': [() => open(lib.cutBefore('KQMediaCombineInit')), fine],
  'KQMediaCombineInit returns a negative status': [() => open(), fine],
  'the configuration is not a string': [() => open(), [42, () => {}]],
  'the callback is not a function': [() => open(), ['cfg', {}]],
};

const [setUp, args] = rows[params.row];
setUp();
emit(kq.mediaConfluenceInit(...args));
kq.contextDone();
