'use strict';
// One round of the context with the log on: contextInit, then contextDone,
// as `params` says:
//   main          the library (the stand-in)
//   dep           true: the dependency library first
//   param, text   contextInit's number and text (0, '')
//   done          false: no contextDone, so that the lines contextInit wrote
//                 are the last (true)
// Emits [contextInit's status, contextDone's or null] once both ran, then the
// loads and unloads of the stand-in libraries so far.
const { kq, lib, emit, loads, params } = require('../prelude');

const { main = lib.main, dep = false, param = 0, text = '', done = true } = params;

const init = kq.contextInit(dep ? lib.dep : '', main, 1, param, text);
emit([init, done ? kq.contextDone() : null]);
emit(loads());
