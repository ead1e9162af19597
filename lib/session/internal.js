'use strict';
// What the layer's files share and its users do not see: the keys of an
// instance's internals, and the gate that lets only the layer construct its
// objects.

const kCore = Symbol('kqmedia.core');
const kDeliver = Symbol('kqmedia.deliver');
const kEnd = Symbol('kqmedia.end');
const kOpen = Symbol('kqmedia.open');
const kIterators = Symbol('kqmedia.iterators');
const kEnded = Symbol('kqmedia.ended');
const kSubmit = Symbol('kqmedia.submit');

// Set just before the layer constructs a Context or an instance; a
// constructor takes it (and throws when it is not set).
let creating = false;

function allowConstruction() {
  creating = true;
}

function takeConstruction(refusal) {
  if (!creating) throw new TypeError(refusal);
  creating = false;
}

module.exports = {
  kCore, kDeliver, kEnd, kOpen, kIterators, kEnded, kSubmit, allowConstruction, takeConstruction,
};
