'use strict';
// The worker of held-setter.js: its role, once told to go.
const { parentPort, workerData } = require('node:worker_threads');
const ROLES = require('./held-roles');

const kq = require(workerData.addon);
const role = ROLES[workerData.setter][workerData.role];
parentPort.once('message', () => parentPort.postMessage(role(kq, workerData.h)));
parentPort.postMessage('ready');
