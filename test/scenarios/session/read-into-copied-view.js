'use strict';
// Read() into a copied view fills the view and leaves its neighbours alone
const { lib, emit, open, run } = require('./prelude');

run(async () => {
  const ctx = open({ libPath: lib.main });
  const cap = ctx.audioCapture();
  emit({ format: cap.start('Mic B'), devices: cap.devices });
  const whole = new Uint8Array(64);
  const outer = new Uint8Array(24);
  const view = outer.subarray(4, 20);
  emit({ whole: cap.read(whole), view: cap.read(view), wholeHex: Buffer.from(whole.subarray(0, 4)).toString('hex'),
    outerHex: Buffer.from(outer).toString('hex') });
  ctx.close();
});
