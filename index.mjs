// The ES module entry. Node.js cannot see the addon's exports as named
// exports of a CommonJS module (they are set by native code), so they are
// re-exported here by name; the default is the addon's own exports object,
// the very one require('kqmedia') returns.
import { createRequire } from 'node:module';

const kq = createRequire(import.meta.url)('./index.js');

export default kq;
export const {
  contextInit, contextDone,
  mediaAudCapInit, mediaAudCapStart, mediaAudCapRead, mediaAudCapDone,
  mediaRawInit, mediaRawSetJpg, mediaRawSetYUV, mediaRawSetRGBA, mediaRawSetPCM, mediaRawDone,
  mediaRecoderInit, mediaRecoderWrite, mediaRecoderDone,
  mediaConfluenceInit, mediaConfluenceDone, mediaConfluenceGetJpg,
  mediaConfluenceAddBackImg, mediaConfluenceProc,
} = kq;
