#!/usr/bin/env node
// Leak check: 100,000 Init/Done pairs of each kind, layer submissions with
// block-form texts, and 10,000 contextInit/contextDone rounds, in the
// sanitizer build under LeakSanitizer. Node itself leaks at exit, so a leak
// counts only when the addon or the stand-in library allocated it. What the
// stand-in's image allocates in its own initialisers each time it is loaded
// is reported apart: that is the library's, not the addon's.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, sanitizerPreload, configure, compile } = require('./common');

const pairs = Number(process.env.KQMEDIA_LEAK_PAIRS || 100000);
const rounds = Number(process.env.KQMEDIA_LEAK_ROUNDS || 10000);

const buildDir = configure('asan');
compile(buildDir);

// The program: a scenario file, with the sanitizer build's addon and stand-in.
const program = path.join(root, 'test', 'scenarios', 'leaks', 'churn.js');
const logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kq-leaks-'));
const logBase = path.join(logDir, 'lsan');
const r = spawnSync(process.execPath, [program], {
  stdio: ['ignore', 'ignore', 'inherit'],
  env: {
    ...process.env,
    KQMEDIA_BUILD_DIR: buildDir,
    KQSCENARIO_PARAMS: JSON.stringify({ rounds, pairs }),
    KQSTANDIN_SCRIPT_JSON: JSON.stringify({ journal: false }),
    LD_PRELOAD: sanitizerPreload(),
    ASAN_OPTIONS: `detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=40:log_path=${logBase}:exitcode=0:detect_odr_violation=0`,
    UBSAN_OPTIONS: 'halt_on_error=1:abort_on_error=1',
  },
});
if (r.status !== 0) {
  console.error(`the leak-check program failed (status ${r.status}, signal ${r.signal})`);
  process.exit(1);
}

const reports = fs.readdirSync(logDir).map((f) => fs.readFileSync(path.join(logDir, f), 'utf8')).join('\n');
fs.rmSync(logDir, { recursive: true, force: true });
// Each record: "Direct leak of N byte(s) in M object(s) allocated from:" and
// its frames. The allocating module is the first frame past the allocator
// and the C and C++ run-time: the addon's sources, the stand-in's sources
// (or an unloaded image, which can only be the stand-in: the addon is never
// unloaded), or else Node.
const records = reports.split(/\n(?=(?:Direct|Indirect) leak of )/).filter((b) => /leak of \d+/.test(b));
const runtimeFrame = /libsanitizer|libstdc\+\+|libc\.so|libgcc|\/nptl\/|\/elf\/|\/dlfcn\/|\/stdlib\/|\/malloc\//;
const addonSources = `${path.join(root, 'src')}/`;
const standinSources = `${path.join(root, 'test', 'medialib')}/`;
function owner(record) {
  const frames = record.split('\n').filter((l) => /^\s+#\d+ /.test(l));
  for (const frame of frames.slice(1)) {
    if (runtimeFrame.test(frame)) continue;
    if (frame.includes(addonSources) || frame.includes('kqmedia.node')) return 'addon';
    if (frame.includes(standinSources) || frame.includes('libkqstandin') || frame.includes('<unknown module>')) {
      // Made by the library image's own initialisers while it was loaded.
      if (frames.some((f) => /call_init|_dl_init/.test(f))) return 'stand-in image';
      // What the stand-in keeps per loaded image is made when the context is
      // set up; anything made by another entry point (an object the addon
      // never released) counts against the addon.
      const caller = frames.find((f) => f.includes(addonSources));
      return caller && /KQMediaContext::init/.test(caller) ? 'stand-in' : 'addon';
    }
    return 'node';
  }
  return 'node';
}
const byOwner = { addon: [], 'stand-in': [], 'stand-in image': [], node: [] };
for (const record of records) byOwner[owner(record)].push(record);
const bytes = (list) => list.reduce((n, b) => n + Number(/leak of (\d+)/.exec(b)[1]), 0);
console.log(`leak check: ${pairs} pairs of each kind, ${rounds} context rounds`);
for (const [who, list] of Object.entries(byOwner)) {
  console.log(`  ${who}: ${list.length} leak records, ${bytes(list)} bytes`);
}
// The stand-in keeps a few objects for the life of each loaded image (its
// singletons outlive its threads on purpose); they are reported above but
// are the fixture's, not the addon's.
const ours = byOwner.addon;
for (const b of ours.slice(0, 5)) console.error(b);
process.exit(ours.length === 0 ? 0 : 1);
