#!/usr/bin/env node
// `npm start` on Windows, under Wine: the Windows node.exe runs the examples
// that `npm start` runs, against the cross build in build-win/ (built first
// when missing), in a fresh prefix. With --check, the files that the two
// reference examples write are then read back by Debian's ffprobe, a reader
// that no one here wrote, and any that is not what it should be fails the run.
//
//   node scripts/start-win.js [--check]
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { WinePrefix, windowsNode } = require('./wine');
const common = require('./common');

const root = common.root;
const out = path.join(root, 'out');
const buildDir = common.buildDir('win');

// The examples of `npm start`, in its order.
function startExamples() {
  const start = require(path.join(root, 'package.json')).scripts.start;
  return [...start.matchAll(/node (examples\/\S+\.js)/g)].map((m) => m[1].replace(/\//g, '\\'));
}

// What ffprobe must find in each file: its first stream's fields.
const EXPECTED = [
  { file: 'session.jpg', fields: { codec_name: 'mjpeg', width: 320, height: 180 } },
  { file: 'composed.jpg', fields: { codec_name: 'mjpeg', width: 960, height: 540 } },
  { file: 'tone.wav', fields: { codec_name: 'pcm_s16le', sample_rate: '48000', channels: 2 }, seconds: 2 },
  { file: 'raw.y4m', fields: { codec_name: 'rawvideo', width: 480, height: 270, nb_read_frames: '60' } },
];

function probe(file) {
  const text = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format',
    '-of', 'json', file], { encoding: 'utf8' });
  const info = JSON.parse(text);
  return { stream: info.streams[0] || {}, format: info.format || {} };
}

function checkFiles(startedAt) {
  const faults = [];
  for (const { file, fields, seconds } of EXPECTED) {
    const full = path.join(out, file);
    if (!fs.existsSync(full) || fs.statSync(full).mtimeMs < startedAt) {
      faults.push(`${file}: not written by this run`);
      continue;
    }
    let got;
    try {
      got = probe(full);
    } catch (e) {
      faults.push(`${file}: ffprobe cannot read it (${e.message.split('\n')[0]})`);
      continue;
    }
    for (const [key, value] of Object.entries(fields)) {
      if (got.stream[key] !== value) faults.push(`${file}: ${key} is ${got.stream[key]}, not ${value}`);
    }
    if (seconds && Math.abs(Number(got.format.duration) - seconds) > 0.1) {
      faults.push(`${file}: ${got.format.duration} s, not ${seconds} s`);
    }
  }
  return faults;
}

async function main() {
  const check = process.argv.includes('--check');
  if (!fs.existsSync(common.libraries(buildDir, 'win32').reference)) {
    execFileSync(process.execPath, [path.join(__dirname, 'build-win.js')], { stdio: 'inherit' });
  }
  fs.mkdirSync(out, { recursive: true });
  // Whole seconds: a file system may keep coarser times than the clock.
  const startedAt = Math.floor(Date.now() / 1000) * 1000 - 1000;
  const wine = new WinePrefix();
  let status = 0;
  try {
    for (const example of startExamples()) {
      console.log(`start-win: node.exe ${example}`);
      status = await wine.run([windowsNode(), example], { cwd: root, minutes: 5 });
      if (status !== 0) {
        console.error(`start-win: ${example} exited with ${status}`);
        break;
      }
    }
  } finally {
    wine.close();
  }
  if (status === 0 && check) {
    const faults = checkFiles(startedAt);
    if (faults.length) {
      console.error(`start-win: the examples' files are not right:\n  ${faults.join('\n  ')}`);
      status = 1;
    } else {
      console.log(`start-win: ffprobe reads ${EXPECTED.map((e) => `out/${e.file}`).join(', ')} as expected`);
    }
  }
  process.exit(status === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(`start-win: ${e.message}`);
  process.exit(1);
});
