// The twenty functions the module exports, in registration order, each with
// how its JavaScript function is made: `wrapped` goes through node-addon-api's
// CallbackInfo, `direct` takes its call straight from Node-API (the hot
// setters, which collect their arguments themselves). This list is the whole
// JavaScript contract: the export table, index.mjs and the tests read it.
#pragma once

#define KQ_FUNCTIONS(X)                 \
  X(contextInit, wrapped)               \
  X(contextDone, wrapped)               \
  X(mediaAudCapInit, wrapped)           \
  X(mediaAudCapStart, wrapped)          \
  X(mediaAudCapRead, wrapped)           \
  X(mediaAudCapDone, wrapped)           \
  X(mediaRawInit, wrapped)              \
  X(mediaRawSetJpg, direct)             \
  X(mediaRawSetYUV, wrapped)            \
  X(mediaRawSetRGBA, direct)            \
  X(mediaRawSetPCM, direct)             \
  X(mediaRawDone, wrapped)              \
  X(mediaRecoderInit, wrapped)          \
  X(mediaRecoderWrite, direct)          \
  X(mediaRecoderDone, wrapped)          \
  X(mediaConfluenceInit, wrapped)       \
  X(mediaConfluenceDone, wrapped)       \
  X(mediaConfluenceGetJpg, wrapped)     \
  X(mediaConfluenceAddBackImg, wrapped) \
  X(mediaConfluenceProc, wrapped)
