'use strict';
// Calls whose memory runs out in the addon: a layer's text of 512 MiB read
// into the record, with the process's address space limited (prlimit) to a
// little more than it uses. Each call must throw the allocation's failure as
// a JavaScript error, and the process must go on.
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const { session, lib, emit, run } = require('./prelude');

// The address space this process uses now, in bytes.
function addressSpace() {
  const status = fs.readFileSync('/proc/self/status', 'latin1');
  return Number(/VmSize:\s+(\d+) kB/.exec(status)[1]) * 1024;
}
function limitAddressSpace(bytes) {
  execFileSync('prlimit', ['--pid', String(process.pid), `--as=${bytes}:`]);
}


const failure = (error) => (error ? [error.name, error.code] : null);

run(async () => {
  const ctx = session.open({ libPath: lib.main });
  const composition = ctx.composition('{}');
  // A flat string whose bytes live outside the engine's heap already. The
  // buffer it was made from stays reachable to the end: collected after the
  // limit is set, it would hand back 512 MiB of address space and the calls
  // below would fit.
  const bytes = Buffer.alloc(2 ** 29 - 32, 'x');
  const text = bytes.toString('latin1');
  const layers = [{ trackStyle: 1, imgName: text, imgValue: 'v' }];
  const small = [{ trackStyle: 1, imgName: 'n', imgValue: 'v' }];
  // The composition's thread, started while memory is plentiful.
  await composition.composeAsync(small);
  const out = {};
  // For the rest of the process: the limit cannot be lifted from within
  // (a process spawned under it may not start).
  limitAddressSpace(addressSpace() + 256 * 1024 * 1024);
  try {
    composition.compose(layers);
  } catch (error) {
    out.compose = failure(error);
  }
  out.composeAsync = await composition.composeAsync(layers).then(() => null, failure);
  // What fits still works.
  out.after = composition.compose(small);
  emit({ out, held: bytes.length > 0 });
  await ctx.close();
});
