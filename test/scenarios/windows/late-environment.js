'use strict';
// Variables set after start-up, which the C runtime's copy of the environment
// lacks: the frame source (params.frames) and the stand-in's script.
const { kq, lib, emit, params } = require('../prelude');

process.env.KQMEDIA_FRAME_SOURCE = params.frames;
process.env.KQSTANDIN_SCRIPT_JSON = JSON.stringify({ status: { KQMediaRawSetYUV: 6 } });
kq.contextInit('', lib.main, 0, 0, '');
const h = kq.mediaRawInit('c', () => {});
emit(kq.mediaRawSetYUV(h, 4, 2, 0));
kq.mediaRawDone(h);
kq.contextDone();
