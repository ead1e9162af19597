'use strict';
// Numbers that name no live composition (params.handles names them), each
// passed to GetJpg, AddBackImg and Proc with a layers argument that tells
// whether it was touched.
const { kq, lib, emit, journal, params } = require('../prelude');

kq.contextInit('', lib.main, 1, 0, '');
const stale = kq.mediaConfluenceInit('old', () => {});
kq.mediaConfluenceDone(stale);
const h = kq.mediaConfluenceInit('cfg', () => {});
const raw = kq.mediaRawInit('raw', () => {});
// `h` is a live composition, `raw` a live raw push instance, `stale` a
// released composition.
const handles = {
  'handle 0': 0,
  'a released handle': stale,
  'a number never handed out': h + 1000,
  'a fraction next to a live handle': h + 0.5,
  'the handle of a raw push instance': raw,
};
// Any touch of the layers argument would show up here.
let touched = 0;
const trap = new Proxy([{}], {
  get() { touched++; throw new Error('touched'); },
  has() { touched++; return false; },
  getPrototypeOf() { touched++; return null; },
});
for (const name of params.handles) {
  const handle = handles[name];
  const first = journal().length;
  emit([kq.mediaConfluenceGetJpg(handle), kq.mediaConfluenceAddBackImg(handle, trap),
    kq.mediaConfluenceProc(handle, trap), touched,
    journal().slice(first).map((e) => e.fn)]);
}
emit([kq.mediaConfluenceGetJpg(h) !== '', kq.mediaRawDone(raw), kq.mediaConfluenceDone(h)]);
kq.contextDone();
