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
  assert.deepEqual([out.yuvNoFrameSource.error.refusedBy, out.jpegRefused.error.refusedBy, out.initTypo.error.refusedBy,
    out.composeTooMany.error.refusedBy], ['addon', 'library', 'library', 'addon']);
  assert.deepEqual(result(r, 'tooManyAsync'), ['KqMediaError', 'addon']);
  // The checked numbers reach the library as they were named.
  assert.deepEqual(result(r, 'rgba'), [[2, 3, 12], [2, 3, 8]]);
});

// A failure names the run that fast-check can replay.
test('memory and pictures that lie about themselves never make the library read past the real memory', async () => {
  const r = await scenario('hostile-memory', { params: { runs: 400 } });
  const reached = result(r, 'reached');
  // Enough calls reach the library for the bound to have been checked.
  assert.ok(reached > 40, `${reached} of 400 calls reached the library`);
});

test('an allocation that fails in the addon throws a JavaScript error, and the process goes on', {
  skip: (process.platform !== 'linux' && 'the address space is limited with Linux\'s prlimit') ||
    (/asan/.test(process.env.LD_PRELOAD || '') &&
      'AddressSanitizer\'s allocator ends the process at a failed allocation instead of throwing'),
}, async () => {
  const r = await scenario('out-of-memory', {});
  const failed = ['Error', 'ERR_MEMORY_ALLOCATION_FAILED'];
  assert.deepEqual(result(r, 'out'), { compose: failed, composeAsync: failed, after: 0 });
});
