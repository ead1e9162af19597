'use strict';
// The contract as the sources state it, read from the two lists that the
// addon itself is built from: the functions (src/functions.h) and the entry
// points of the media library (src/library/entry_points.h).
// Tests, the stand-in's variants and the type checks take their names from
// here, so none of them lists the names or counts them.
const fs = require('node:fs');
const path = require('node:path');

const src = __dirname;

// The first arguments of X(...) in `#define <macro>(X)`, in order.
function macroList(file, macro) {
  const text = fs.readFileSync(path.join(src, file), 'utf8');
  const at = text.indexOf(`#define ${macro}(X)`);
  if (at < 0) throw new Error(`no ${macro} list in src/${file}`);
  // The macro runs on for as long as its lines end in a backslash.
  const lines = text.slice(at).split('\n');
  const end = lines.findIndex((l) => !/\\\s*$/.test(l));
  return [...lines.slice(0, end + 1).join('\n').matchAll(/X\((\w+)/g)].map((m) => m[1]);
}

const FUNCTIONS = macroList('functions.h', 'KQ_FUNCTIONS');
const ENTRY_POINTS = macroList(path.join('library', 'entry_points.h'), 'KQ_ENTRY_POINTS');

module.exports = { FUNCTIONS, ENTRY_POINTS };
