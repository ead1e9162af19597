'use strict';
// kqmedia/session against the reference media library (media/): the objects
// drive real files, pictures and sound, and the library's own statuses come
// back as KqMediaErrors.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { lib, tempDir, host } = require('./helpers');
const { scenario, result } = require('./session-helpers');

const { decodeJpeg } = require('./jpeg');

const refLib = lib.reference;

// The scenario session/<name> with `ctx` open on the reference library.
function withContext(name, contextText, options = {}) {
  return scenario(name, { ...options, params: { ref: refLib, contextText } });
}

describe('kqmedia/session on the reference media library', () => {
  test('composes a background and a YUV layer from pooled Buffers; the picture decodes; composed events in order', async () => {
    const r = await withContext('reference-compose', {});
    assert.deepEqual(result(r, 'statuses'), [0, 0]);
    // Node.js and Deno take small Buffers from a pool; Bun has none.
    assert.equal(result(r, 'pooled'), host !== 'bun', 'the planes were views into a pool');
    assert.deepEqual(result(r, 'events'), [[6, 0, { frame: 0, layers: 1, width: 64, height: 32 }],
      [6, 1, { frame: 1, layers: 2, width: 64, height: 32 }]]);
    const info = await decodeJpeg(Buffer.from(result(r, 'jpeg'), 'base64'));
    const { data } = info;
    assert.deepEqual([info.width, info.height], [64, 32]);
    const at = (x, y) => Array.from(data.subarray((y * 64 + x) * info.channels, (y * 64 + x) * info.channels + 3));
    const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 16);
    assert.ok(near(at(40, 16), [255, 255, 255]), `layer at (40,16): ${at(40, 16)}`);
    assert.ok(near(at(8, 16), [255, 255, 255]), `second layer at (8,16): ${at(8, 16)}`);
    assert.ok(near(at(24, 4), [0x20, 0x40, 0xc0]), `background at (24,4): ${at(24, 4)}`);
  });

  test('a recorder stream writes the file; its events, closing included, come through the iterator', async () => {
    const dir = tempDir();
    const r = await withContext('reference-recorder-stream', { outputDir: dir });
    assert.deepEqual(result(r, 'events'), [[1, 0], [4, 120], [4, 210], [5, 210]]);
    assert.equal(result(r, 'closed'), true);
    const expected = Buffer.concat(Array.from({ length: 7 }, (_, i) => Buffer.alloc(30, i + 1)));
    assert.ok(fs.readFileSync(path.join(dir, 'rec.bin')).equals(expected));
  });

  test('the tone device captured as a stream until an AbortSignal stops it is one continuous tone', async () => {
    const r = await withContext('reference-tone-stream', { tone: { frequency: 1000, amplitude: 0.25 } });
    assert.deepEqual(result(r, 'format'), { bits: 16, samplerate: 48000, channels: 2 });
    assert.equal(result(r, 'stopped'), 'AbortError');
    assert.equal(result(r, 'devices')[0], 'tone');
    const pcm = Buffer.from(result(r, 'pcm'), 'base64');
    const left = Array.from({ length: pcm.length / 4 }, (_, i) => pcm.readInt16LE(4 * i));
    const crossings = [];
    for (let i = 1; i < left.length; i++) if (left[i - 1] < 0 && left[i] >= 0) crossings.push(i);
    // Whole periods of 48 frames everywhere: no chunk lost or repeated.
    for (let i = 1; i < crossings.length; i++) {
      assert.ok(Math.abs(crossings[i] - crossings[i - 1] - 48) <= 1, `period at ${crossings[i]}`);
    }
    assert.ok(crossings.length >= 490, `${crossings.length} periods`);
  });

  test('pushes from a copied view land as frames; a size the library refuses is a KqMediaError with its status', async () => {
    const dir = tempDir();
    const r = await withContext('reference-raw-push', { outputDir: dir });
    assert.equal(result(r, 'ok'), 0);
    const refused = result(r, 'refused');
    assert.deepEqual([refused.name, refused.status, refused.operation], ['KqMediaError', -4, 'mediaRawSetRGBA']);
    const badConfig = result(r, 'badConfig');
    assert.deepEqual([badConfig.status, badConfig.operation, badConfig.refusedBy], [0, 'mediaRecoderInit', 'library']);
    assert.match(badConfig.message, /^mediaRecoderInit gave no instance: the library's KQMediaRecorderInit refused the configuration \{"nofile":true\}/);
    assert.deepEqual(result(r, 'events'), [[1, 0], [2, 0], [-1, -4], [5, 1]]);
    const y4m = fs.readFileSync(path.join(dir, 'v.y4m'));
    const frame = y4m.subarray(y4m.indexOf(0x0a) + 1 + 6);
    assert.equal(frame.length, 16 * 8 * 1.5, 'one frame');
    assert.ok(frame.subarray(0, 128).every((y) => y >= 245), 'the picture\'s light luma');
  });

  test('a context text the library refuses fails open with its status, and a later open works', async () => {
    const r = await scenario('reference-refused-context', { params: { ref: refLib } });
    const refused = result(r, 'refused');
    assert.deepEqual([refused.name, refused.status, refused.operation, refused.refusedBy],
      ['KqMediaError', -2, 'contextInit', 'library']);
    assert.equal(result(r, 'open'), true);
  });
});
