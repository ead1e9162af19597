'use strict';
// One image layer of each of params.cases ({ name, value }), composed alone.
const { kq, emit, params } = require('../prelude');
const { bound } = require('./bound');

bound(async () => {
  const c = kq.mediaConfluenceInit('{"width":64,"height":64,"quality":95}', () => {});
  const out = [];
  for (const k of params.cases) {
    const status = kq.mediaConfluenceProc(c, [{ x: 16, y: 16, dstWidth: 32, dstHeight: 32, scaleMode: 'stretch',
      trackStyle: 1, imgName: k.name, imgValue: k.value }]);
    out.push({ status, jpg: kq.mediaConfluenceGetJpg(c) });
  }
  kq.mediaConfluenceDone(c);
  emit({ out });
});
