'use strict';
// Two rounds of contextInit and contextDone with the dependency params.dep
// and the media library params.main. After each step: the loads and unloads
// the stand-in wrote so far, and which of the two images the process still
// maps (Linux only, else null).
const fs = require('node:fs');
const path = require('node:path');
const { kq, emit, loads, params } = require('../prelude');

const { dep: depPath, main: libPath } = params;

function mapped() {
  if (process.platform !== 'linux') return null;
  const maps = fs.readFileSync('/proc/self/maps', 'utf8');
  const has = (file) => maps.split('\n').some((line) => line.endsWith(`/${path.basename(file)}`));
  return { lib: has(libPath), dep: has(depPath) };
}

for (let round = 0; round < 2; round++) {
  emit({ step: 'init', status: kq.contextInit(depPath, libPath, 0, 0, ''), loads: loads(), mapped: mapped() });
  kq.contextDone();
  emit({ step: 'done', loads: loads(), mapped: mapped() });
}
