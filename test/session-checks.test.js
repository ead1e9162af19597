'use strict';
// kqmedia/session checks what it is given before the library sees it: a wrong
// kind is a TypeError, a value out of range (a picture past its buffer among
// them) a RangeError, each naming the method, the argument and what it got;
// a KqMediaError carries a status and says who refused the call.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { scenario, result } = require('./session-helpers');

// name: [the call, its error, its message (from its start), the entry points
// it reached]
const CASES = require('./scenarios/session/check-cases');

test('every check refuses before the library with the error, method, argument and value; statuses say who refused', async (t) => {
  const r = await scenario('checks', {
    script: { status: { KQMediaRawSetJpg: -5, KQMediaRawInit: [0, 0, -2] }, picture: null },
    env: { KQMEDIA_FRAME_SOURCE: path.join(require('node:os').tmpdir(), 'kq-none', 'no-frames.yuv') },
  });
  const out = result(r, 'out');
  assert.deepEqual(Object.keys(out).sort(), Object.keys(CASES).sort());
  for (const [name, [, kind, message, reached = []]] of Object.entries(CASES)) {
    await t.test(name, () => {
      const { error } = out[name];
      if (kind === null) {
        assert.equal(error, null);
      } else {
        assert.ok(error, 'it threw');
        assert.deepEqual([error.name, error.code], kind);
        assert.match(error.message, new RegExp(`^${message}`));
      }
      assert.deepEqual(out[name].reached, reached, 'the entry points the call reached');
    });
  }
  assert.deepEqual([out.yuvNoFrameSource.error.refusedBy, out.jpegRefused.error.refusedBy, out.initTypo.error.refusedBy],
    ['addon', 'library', 'library']);
  // The checked numbers reach the library as they were named.
  assert.deepEqual(result(r, 'rgba'), [[2, 3, 12], [2, 3, 8]]);
});
