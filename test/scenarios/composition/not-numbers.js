'use strict';
const { kq, lib, emit } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaConfluenceInit('cfg', () => {});
for (const call of [() => kq.mediaConfluenceGetJpg('1'),
  () => kq.mediaConfluenceAddBackImg(undefined, {}), () => kq.mediaConfluenceProc({}, [])]) {
  try {
    emit(['returned', call()]);
  } catch (e) {
    emit(['threw', e instanceof Error]);
  }
}
kq.mediaConfluenceDone(h);
kq.contextDone();
