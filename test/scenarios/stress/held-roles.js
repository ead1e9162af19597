'use strict';
// The two roles of a held-setter scenario by the setter's name: `create`
// makes the instance, `set` calls the setter (which the stand-in holds inside
// the library), `release` waits until the journal shows the setter inside,
// marks the journal and releases.
const fs = require('node:fs');

const pause = new Int32Array(new SharedArrayBuffer(4));

function releaseOnceInside(entry, release) {
  return (kq, h) => {
    const journalFile = process.env.KQSTANDIN_JOURNAL;
    const inside = `"fn":"${entry}"`;
    const deadline = Date.now() + 20000;
    while (!fs.readFileSync(journalFile, 'utf8').includes(inside) && Date.now() < deadline) {
      Atomics.wait(pause, 0, 0, 1);
    }
    fs.appendFileSync(journalFile, JSON.stringify({ fn: 'release.issued' }) + '\n');
    return release(kq, h);
  };
}

module.exports = {
  mediaRawSetRGBA: {
    create: (kq) => kq.mediaRawInit('{}', () => {}),
    set: (kq, h) => kq.mediaRawSetRGBA(h, new ArrayBuffer(16), 2, 2, 8, 0),
    release: releaseOnceInside('KQMediaRawSetRGBA', (kq, h) => kq.mediaRawDone(h)),
  },
  mediaRecoderWrite: {
    create: (kq) => kq.mediaRecoderInit('{}', () => {}),
    set: (kq, h) => kq.mediaRecoderWrite(h, new ArrayBuffer(16), 16),
    release: releaseOnceInside('KQMediaRecorderSetData', (kq, h) => kq.mediaRecoderDone(h)),
  },
  mediaConfluenceProc: {
    create: (kq) => kq.mediaConfluenceInit('{}', () => {}),
    set: (kq, h) => kq.mediaConfluenceProc(h, [{ trackStyle: 2, scaleMode: 'fit' }]),
    release: releaseOnceInside('KQMediaCombineProc', (kq) => kq.contextDone()),
  },
  mediaAudCapRead: {
    create: (kq) => kq.mediaAudCapInit(() => {}),
    set: (kq, h) => kq.mediaAudCapRead(h, new ArrayBuffer(16), () => {}),
    release: releaseOnceInside('KQMediaAudCapRead', (kq) => kq.contextDone()),
  },
};
