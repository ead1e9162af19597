// The twenty functions the module exports, in registration order, each with
// how its JavaScript function is made: `wrapped` goes through node-addon-api's
// CallbackInfo, `direct` takes its call straight from Node-API (the hot
// setters, which collect their arguments themselves). This list is the whole
// JavaScript contract: the export table expands it, and src/contract.js reads
// it for the scripts and the tests, which check the files that must name the
// functions by hand (index.mjs, index.d.ts, the README's and docs/api.md's
// tables, the type tests, test/fuzz-calls.js) against it.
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
