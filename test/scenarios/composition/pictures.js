'use strict';
// One round per picture of params.pictures: the stand-in reads its script
// file at every contextInit. (The file, not process.env: Bun's changes to
// process.env never reach the environment that the stand-in reads.)
const fs = require('node:fs');
const { kq, lib, emit, params } = require('../prelude');

for (const picture of params.pictures) {
  fs.writeFileSync(process.env.KQSTANDIN_SCRIPT, JSON.stringify({ picture }));
  kq.contextInit('', lib.main, 1, 0, '');
  const h = kq.mediaConfluenceInit('cfg', () => {});
  emit(kq.mediaConfluenceGetJpg(h));
  kq.mediaConfluenceDone(h);
  kq.contextDone();
}
