'use strict';
// A worker of workers-end.js.
const { parentPort, workerData } = require('node:worker_threads');

const kq = require(workerData.addon);
let events = 0;
const handles = [kq.mediaRawInit('{}', () => events++), kq.mediaConfluenceInit('{}', () => events++),
  kq.mediaRecoderInit('{}', () => events++), kq.mediaAudCapInit(() => {})];
setTimeout(() => {
  if (workerData.release) {
    kq.mediaRawDone(handles[0]);
    kq.mediaRawDone(handles[1]);
    kq.mediaRawDone(handles[2]);
    kq.mediaAudCapDone(handles[3]);
  }
  parentPort.postMessage({ events, handles });
  // Unreleased instances hold the worker open; the parent ends it.
}, 30);
