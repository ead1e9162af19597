'use strict';
// The system's capture devices (ALSA's, or waveIn's on Windows): the list,
// a name that no device has, params.device captured for 4800 frames (or as
// many as come within a bound), and the list again with the context's
// switches off.
const { kq, emit, params } = require('../prelude');
const { bound, sleep } = require('./bound');

const SYSTEM_KINDS = ['alsa', 'wavein'];

function deviceList() {
  let list;
  const cap = kq.mediaAudCapInit((l) => { list = JSON.parse(l); });
  kq.mediaAudCapDone(cap);
  return list.filter((d) => SYSTEM_KINDS.includes(d.kind));
}

async function capture(name) {
  let list;
  const cap = kq.mediaAudCapInit((l) => { list = JSON.parse(l); });
  let format = null;
  const start = kq.mediaAudCapStart(cap, name, (...f) => { format = f; });
  const buffer = new ArrayBuffer(4 * 4800);
  const chunks = [];
  let total = 0;
  // A real device may deliver nothing; 500 rounds of 10 ms bound the wait.
  for (let round = 0; start === 0 && total < 4800 && round < 500; round++) {
    kq.mediaAudCapRead(cap, buffer, (n) => {
      chunks.push(Buffer.from(new Uint8Array(buffer, 0, n * 4)));
      total += n;
    });
    await sleep(10);
  }
  kq.mediaAudCapDone(cap);
  return { listed: list.some((d) => d.name === name), start, format, pcm: Buffer.concat(chunks).toString('base64') };
}

bound(async () => {
  const devices = deviceList();
  const unknown = await capture(`${params.prefix}:no such device`);
  const picked = params.device || (devices[0] && devices[0].name);
  const captured = picked ? await capture(picked) : null;
  kq.contextDone();
  kq.contextInit('', params.ref, 0, 0, JSON.stringify({ alsa: false, wavein: false }));
  emit({ system: { devices, unknown: unknown.start, captured, switchedOff: deviceList() } });
});
