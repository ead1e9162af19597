#!/usr/bin/env node
// The main job: binds the addon to a media library with the log on, and
// drives each area once. By default it uses the stand-in library that the
// build makes; KQMEDIA_LIB (and KQMEDIA_DEP) point it at another one.
'use strict';
const path = require('node:path');
const kq = require('..');

const medialib = path.join(__dirname, '..', 'build', 'medialib');
const libPath = process.env.KQMEDIA_LIB || path.join(medialib, 'libkqstandin.so');
const depPath = process.env.KQMEDIA_DEP ?? path.join(medialib, 'libkqstandin_dep.so');

// The stand-in raises a few events from two threads of its own after each
// creation; a real library raises its own.
if (!process.env.KQMEDIA_LIB) {
  process.env.KQSTANDIN_SCRIPT_JSON = JSON.stringify({
    events: [{ on: 'KQMediaRawInit', when: 'after', threads: 2, count: 3, intervalUs: 2000 }],
  });
}

const status = kq.contextInit(depPath, libPath, 1, 0, '{}');
console.log(`contextInit returned ${status}`);
if (status < 0) process.exit(1);

const expected = process.env.KQMEDIA_LIB ? 0 : 6;
let received = 0;
const raw = kq.mediaRawInit('{"name":"example"}', (first, second, text) => {
  received++;
  console.log(`raw push event: ${first} ${second} "${text}"`);
  if (received === expected) finish();
});
console.log(`mediaRawInit returned handle ${raw}`);
console.log(`mediaRawSetJpg returned ${kq.mediaRawSetJpg(raw, new ArrayBuffer(64), 64, 1)}`);

function finish() {
  console.log(`mediaRawDone returned ${kq.mediaRawDone(raw)}`);
  console.log(`contextDone returned ${kq.contextDone()}`);
}
if (expected === 0) finish();
