'use strict';
// mediaRawSetYUV with each argument list of params.args's names, then a
// sound one.
const { kq, lib, emit, params } = require('../prelude');

const argLists = {
  "'4', 2, 9": ['4', 2, 9],
  '4, true, 9': [4, true, 9],
  "4, 2, '9'": [4, 2, '9'],
  '4, 2, 9n': [4, 2, 9n],
  'null, {}': [null, {}],
  '[4], 2, 9': [[4], 2, 9],
};

kq.contextInit('', lib.main, 1, 0, '');
const h = kq.mediaRawInit('c', () => {});
for (const name of params.args) {
  try {
    emit(['returned', kq.mediaRawSetYUV(h, ...argLists[name])]);
  } catch (e) {
    emit([e.constructor.name, e.message, 'code' in e]);
  }
}
emit(kq.mediaRawSetYUV(h, 4, 2, 9));
kq.contextDone();
