'use strict';
// A getter that releases what params.release names while its layer is read,
// from mediaConfluenceAddBackImg and from mediaConfluenceProc.
const { kq, lib, emit, params } = require('../prelude');
const { attempt } = require('./open');

const releases = {
  'the composition itself': (h) => kq.mediaConfluenceDone(h),
  'the whole context': () => kq.contextDone(),
};
const release = releases[params.release];
const rounds = [];
for (const submit of [(h, l) => kq.mediaConfluenceAddBackImg(h, l), (h, l) => kq.mediaConfluenceProc(h, [l])]) {
  kq.contextInit('', lib.main, 1, 0, '');
  const h = kq.mediaConfluenceInit('cfg', () => {});
  let released;
  const layer = { trackStyle: 2, get x() { released = release(h); return 0; } };
  const outcome = attempt(() => submit(h, layer));
  rounds.push([released, outcome, kq.mediaConfluenceGetJpg(h)]);
  kq.contextDone();
}
emit(rounds);
