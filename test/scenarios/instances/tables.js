'use strict';
// Tables of calls that run one after another in one child (rows.js), each
// with the result and the log lines it must give. instances.test.js reads
// the same tables for what it checks. A table's `setup` makes the values its
// calls take (`v`), `after` runs once every row has; whatever is still live
// goes with the closing contextDone.
const OPEN = (kq, lib) => kq.contextInit('', lib.main, 1, 0, '');

// A raw push and a recorder instance, and an 8-byte buffer.
const make = (kq) => ({ h: kq.mediaRawInit('c', () => {}), r: kq.mediaRecoderInit('c', () => {}),
  ab: new ArrayBuffer(8) });
function both(kq, lib) {
  OPEN(kq, lib);
  return make(kq);
}
// Tells whether both instances are still live.
const releaseBoth = (kq, v, emit) => emit([kq.mediaRawDone(v.h), kq.mediaRecoderDone(v.r)]);

const refusals = [
  [(kq) => kq.mediaRawSetJpg(), 'mediaRawSetJpg 0 parameter error'],
  [(kq, v) => kq.mediaRawSetJpg(String(v.h), v.ab, 1, 2), 'mediaRawSetJpg 0 parameter error'],
  [(kq, v) => kq.mediaRawSetJpg(v.h, new Uint8Array(8), 1, 2), 'mediaRawSetJpg 1 parameter error'],
  [(kq, v) => kq.mediaRawSetJpg(v.h, v.ab, '1', 2), 'mediaRawSetJpg 2 parameter error'],
  [(kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 1), 'mediaRawSetJpg 3 parameter error'],
  [(kq, v) => kq.mediaRawSetRGBA(v.h, new Uint8Array(v.ab), 1, 2, 3, 4), 'mediaRawSetRGBA 1 parameter error'],
  [(kq, v) => kq.mediaRawSetRGBA(v.h, Buffer.alloc(8), 'x'), 'mediaRawSetRGBA 1 parameter error'],
  [(kq, v) => kq.mediaRawSetRGBA(v.h, v.ab, 1, null, 3, 4), 'mediaRawSetRGBA 3 parameter error'],
  [(kq, v) => kq.mediaRawSetRGBA(v.h, v.ab, 1, 2, 3, 4n), 'mediaRawSetRGBA 5 parameter error'],
  [(kq, v) => kq.mediaRawSetPCM(v.h, new DataView(v.ab), 1, 2, 3, 4), 'mediaRawSetPCM 1 parameter error'],
  [(kq, v) => kq.mediaRawSetPCM(v.h, v.ab, {}, 2, 3, 4), 'mediaRawSetPCM 2 parameter error'],
  [(kq, v) => kq.mediaRawSetPCM(v.h, v.ab, 1, 2, '3', 4), 'mediaRawSetPCM 4 parameter error'],
  [(kq, v) => kq.mediaRawSetPCM(v.h, v.ab, 1, 2, 3), 'mediaRawSetPCM 5 parameter error'],
  [(kq, v) => kq.mediaRecoderWrite(v.r, new Uint8Array(8), 8), 'parameter error'],
  [(kq, v) => kq.mediaRecoderWrite(v.r, v.ab, '8'), 'parameter error'],
  [(kq, v) => kq.mediaRecoderWrite(undefined, v.ab, 8), 'parameter error'],
].map(([call, message]) => ({ call, result: -1, logs: [message] }));
refusals.push(
  { call: (kq) => kq.mediaRawSetYUV('1', 4, 2, 0), result: -1, logs: [] },
  { call: (kq, v) => kq.mediaRawDone(String(v.h)), result: -1, logs: ['mediaRawDone enter', 'parameter error'] },
  { call: (kq) => kq.mediaRecoderDone(), result: -1, logs: ['mediaRecorderDone enter', 'parameter error'] },
);

// Numbers that name no live instance of a kind, made from the live one `x`
// and a released raw push instance: released, never issued, not integral.
const bad = (x) => [() => 0, (v) => v.stale, (v) => v[x] + 1000, () => NaN, () => Infinity, () => 1e300,
  (v) => -v[x], (v) => v[x] + 0.5, (v) => v[x] - 0.25];
const rawSetters = [
  (kq, x, v) => kq.mediaRawSetJpg(x, v.ab, 1, 2),
  (kq, x) => kq.mediaRawSetYUV(x, 4, 2, 0),
  (kq, x, v) => kq.mediaRawSetRGBA(x, v.ab, 1, 2, 3, 4),
  (kq, x, v) => kq.mediaRawSetPCM(x, v.ab, 1, 2, 3, 4),
];
const noInstance = [];
// ...and an instance of the other kind.
for (const x of [...bad('h'), (v) => v.r]) {
  for (const set of rawSetters) noInstance.push({ call: (kq, v) => set(kq, x(v), v), logs: ['handle null, error'] });
}
for (const x of [...bad('r'), (v) => v.h]) {
  noInstance.push({ call: (kq, v) => kq.mediaRecoderWrite(x(v), v.ab, 8), logs: ['handle null, error'] });
}
for (const [i, x] of bad('h').entries()) {
  noInstance.push({ call: (kq, v) => kq.mediaRawDone(x(v)), logs: ['mediaRawDone enter', 'handle null, error'] });
  const y = bad('r')[i];
  noInstance.push({ call: (kq, v) => kq.mediaRecoderDone(y(v)),
    logs: ['mediaRecorderDone enter', 'mediaRecorderDone null, error'] });
}
for (const row of noInstance) row.result = -1;

const rawWith = (main) => (kq, lib) => {
  kq.contextInit('', main(lib), 1, 0, '');
  return { h: kq.mediaRawInit('c', () => {}), ab: new ArrayBuffer(8) };
};
const recorderWith = (bytes) => (kq, lib) => {
  OPEN(kq, lib);
  return { r: kq.mediaRecoderInit('c', () => {}), ab: new ArrayBuffer(bytes) };
};
const rawOf = (bytes) => (kq, lib) => {
  OPEN(kq, lib);
  return { h: kq.mediaRawInit('c', () => {}), ab: new ArrayBuffer(bytes) };
};

module.exports = {
  setterRefusals: { setup: both, rows: refusals, after: releaseBoth },
  noInstance: {
    setup: (kq, lib) => {
      OPEN(kq, lib);
      const stale = kq.mediaRawInit('c', () => {});
      kq.mediaRawDone(stale);
      return { stale, ...make(kq) };
    },
    rows: noInstance,
    after: releaseBoth,
  },
  statuses: {
    setup: both,
    rows: [
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 1, 2), result: -3, logs: [] },
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 1, 2), result: 7, logs: [] },
      { call: (kq, v) => kq.mediaRawSetRGBA(v.h, v.ab, 1, 2, 3, 4), result: -5, logs: ['m_KQMediaRawSetRGBA error -5'] },
      { call: (kq, v) => kq.mediaRawSetRGBA(v.h, v.ab, 1, 2, 3, 4), result: 2, logs: [] },
      { call: (kq, v) => kq.mediaRawSetPCM(v.h, v.ab, 1, 2, 3, 4), result: -2, logs: ['m_KQMediaRawSetPCM error'] },
      { call: (kq, v) => kq.mediaRawSetPCM(v.h, v.ab, 1, 2, 3, 4), result: 1, logs: [] },
      { call: (kq, v) => kq.mediaRawSetYUV(v.h, 4, 2, 0), result: -4, logs: ['setYUV error -4'] },
      { call: (kq, v) => kq.mediaRawSetYUV(v.h, 4, 2, 0), result: 9, logs: [] },
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, v.ab, 8), result: 3, logs: [] },
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, v.ab, 8), result: -7,
        logs: ['m_KQMediaRecorderSetData error', 'setData error -7'] },
    ],
  },
  // The table cut before KQMediaRawSetJpg: contextInit fails but keeps its record.
  rawWithoutSetters: {
    setup: rawWith((lib) => lib.cutBefore('KQMediaRawSetJpg')),
    rows: [
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 1, 2), result: -1, logs: [] },
      { call: (kq, v) => kq.mediaRawSetYUV(v.h, 4, 2, 0), result: -1, logs: ['setYUV error -1'] },
      { call: (kq, v) => kq.mediaRawSetRGBA(v.h, v.ab, 1, 2, 3, 4), result: -1,
        logs: ['m_KQMediaRawSetRGBA error -1'] },
      { call: (kq, v) => kq.mediaRawSetPCM(v.h, v.ab, 1, 2, 3, 4), result: -1, logs: [] },
      { call: (kq, v) => kq.mediaRawDone(v.h), result: 0, logs: ['mediaRawDone enter', 'mediabase done end'] },
    ],
  },
  recorderWithoutSetData: {
    setup: (kq, lib) => {
      kq.contextInit('', lib.cutBefore('KQMediaRecorderSetData'), 1, 0, '');
      return { r: kq.mediaRecoderInit('c', () => {}) };
    },
    rows: [
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, new ArrayBuffer(8), 8), result: -1,
        logs: ['m_KQMediaRecorderSetData empty error', 'setData error -1'] },
      { call: (kq, v) => kq.mediaRecoderDone(v.r), result: 0,
        logs: ['mediaRecorderDone enter', 'mediabase done end'] },
    ],
  },
  recorderLengths: {
    setup: recorderWith(8),
    rows: [
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, v.ab, 9), result: -1, logs: ['setData length error 9'] },
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, v.ab, -1), result: -1, logs: ['setData length error -1'] },
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, v.ab, 2 ** 31), result: -1,
        logs: ['setData length error -2147483648'] },
      { call: (kq, v) => kq.mediaRecoderWrite(v.r, v.ab, 8), result: 0, logs: [] },
    ],
  },
  jpegLengths: {
    setup: rawOf(16),
    rows: [
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 17, 0), result: -1, logs: ['setJpg length error 17'] },
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 2 ** 30, 0), result: -1,
        logs: ['setJpg length error 1073741824'] },
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, -1, 0), result: -1, logs: ['setJpg length error -1'] },
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 2 ** 32 + 20, 0), result: -1,
        logs: ['setJpg length error 20'] },
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 16, 0), result: 0, logs: [] },
      { call: (kq, v) => kq.mediaRawSetJpg(v.h, v.ab, 0, 0), result: 0, logs: [] },
    ],
  },
  // The rows of a frame source that cannot give a frame; the test sets
  // KQMEDIA_FRAME_SOURCE and the lines to expect.
  yuvFailure: {
    setup: rawOf(8),
    rows: [{ call: (kq, v) => kq.mediaRawSetYUV(v.h, 4, 2, 0), result: -1 }],
  },
  yuvGrowth: {
    setup: rawOf(8),
    rows: [
      { call: (kq, v) => kq.mediaRawSetYUV(v.h, 2, 2, 0), result: 0, logs: [] },
      { call: (kq, v) => kq.mediaRawSetYUV(v.h, 4, 2, 0), result: 0, logs: [] },
    ],
  },
  crossKindDone: {
    setup: both,
    rows: [
      { call: (kq, v) => kq.mediaRawDone(v.r), result: 0, logs: ['mediaRawDone enter', 'mediabase done end'] },
      { call: (kq, v) => kq.mediaRecoderDone(v.h), result: 0, logs: ['mediaRecorderDone enter',
        'm_KQMediaRawDown enter', 'm_KQMediaRawDown end', 'mediabase done end'] },
      { call: (kq, v) => kq.mediaRawDone(v.h), result: -1, logs: ['mediaRawDone enter', 'handle null, error'] },
      { call: (kq, v) => kq.mediaRecoderDone(v.r), result: -1,
        logs: ['mediaRecorderDone enter', 'mediaRecorderDone null, error'] },
    ],
  },
};
