'use strict';
// The twenty functions the module exports, in registration order.
module.exports = [
  'contextInit', 'contextDone',
  'mediaAudCapInit', 'mediaAudCapStart', 'mediaAudCapRead', 'mediaAudCapDone',
  'mediaRawInit', 'mediaRawSetJpg', 'mediaRawSetYUV', 'mediaRawSetRGBA', 'mediaRawSetPCM',
  'mediaRawDone',
  'mediaRecoderInit', 'mediaRecoderWrite', 'mediaRecoderDone',
  'mediaConfluenceInit', 'mediaConfluenceDone', 'mediaConfluenceGetJpg',
  'mediaConfluenceAddBackImg', 'mediaConfluenceProc',
];
