'use strict';
// A worker of composing-workers.js.
const { parentPort, workerData } = require('node:worker_threads');

const kq = require(workerData.addon);
const h = kq.mediaConfluenceInit('{}', () => {});
const layers = [{ x: 1, trackStyle: 2, scaleMode: 'fit' }, { x: 2, trackStyle: 1, imgName: 'n' }];
parentPort.postMessage(kq.mediaConfluenceProc(h, layers));
for (let i = 0; i < (workerData.loop ? Infinity : 200); i++) kq.mediaConfluenceProc(h, layers);
kq.mediaConfluenceDone(h);
