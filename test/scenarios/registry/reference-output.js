'use strict';
// Checks by their bytes the files that reference.js wrote into a folder:
// the JPEG's size and colours (decoded by sharp), the Y4M's header, frame
// count and red in full-range BT.601, the WAV's format and a 440 Hz tone at
// half of full scale on both channels. Returns the faults, none when all hold.
const fs = require('node:fs');
const path = require('node:path');

const near = (value, expected, tolerance) => Math.abs(value - expected) <= tolerance;

async function checkJpeg(file, faults) {
  const sharp = require('sharp');
  const { data, info } = await sharp(file).raw().toBuffer({ resolveWithObject: true });
  if (info.width !== 64 || info.height !== 32) faults.push(`frame.jpg is ${info.width}x${info.height}, not 64x32`);
  const pixel = (x, y) => [...data.subarray((y * info.width + x) * info.channels, (y * info.width + x) * info.channels + 3)];
  const checks = [
    { at: [4, 4], rgb: [0x20, 0x50, 0xc0], what: 'the background' },
    { at: [32, 16], rgb: [255, 255, 255], what: 'the white layer' },
  ];
  for (const c of checks) {
    const got = pixel(...c.at);
    if (!got.every((v, i) => near(v, c.rgb[i], 12))) faults.push(`frame.jpg at ${c.at} is ${got}, not ${c.what} ${c.rgb}`);
  }
}

function checkY4m(file, faults) {
  const bytes = fs.readFileSync(file);
  const headerEnd = bytes.indexOf(0x0a);
  const header = bytes.subarray(0, headerEnd).toString('latin1');
  if (!/^YUV4MPEG2 W16 H16 F30:1 .*C420jpeg/.test(header)) faults.push(`frames.y4m header: ${header}`);
  const frameBytes = 6 + 16 * 16 * 3 / 2;
  const body = bytes.subarray(headerEnd + 1);
  if (body.length !== 3 * frameBytes) faults.push(`frames.y4m holds ${body.length} bytes of frames, not 3 × ${frameBytes}`);
  for (let f = 0; f < Math.min(3, Math.floor(body.length / frameBytes)); f++) {
    const frame = body.subarray(f * frameBytes, (f + 1) * frameBytes);
    if (frame.subarray(0, 6).toString('latin1') !== 'FRAME\n') faults.push(`frames.y4m frame ${f} has no FRAME line`);
    // Red in full-range BT.601: Y 76, U 85, V 255.
    const [y, u, v] = [frame[6 + 100], frame[6 + 256 + 10], frame[6 + 256 + 64 + 10]];
    if (!near(y, 76, 3) || !near(u, 85, 3) || !near(v, 255, 3)) faults.push(`frames.y4m frame ${f} is Y ${y} U ${u} V ${v}, not red`);
  }
}

function checkWav(file, faults) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    faults.push('tone.wav is not a WAV file');
    return;
  }
  const [format, channels, rate, bits] = [bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24),
    bytes.readUInt16LE(34)];
  if (format !== 1 || channels !== 2 || rate !== 48000 || bits !== 16) {
    faults.push(`tone.wav is format ${format}, ${channels} channels, ${rate} Hz, ${bits} bits`);
    return;
  }
  const dataSize = bytes.readUInt32LE(40);
  const frames = Math.floor(dataSize / 4);
  if (frames < 12000) faults.push(`tone.wav holds ${frames} frames, fewer than 12000`);
  let peak = 0;
  let crossings = 0;
  let unequal = 0;
  for (let i = 0; i < frames; i++) {
    const left = bytes.readInt16LE(44 + 4 * i);
    if (left !== bytes.readInt16LE(46 + 4 * i)) unequal++;
    peak = Math.max(peak, Math.abs(left));
    if (i > 0 && (bytes.readInt16LE(40 + 4 * i) < 0) !== (left < 0)) crossings++;
  }
  const hertz = (crossings / 2) / (frames / rate);
  if (!near(peak, 16384, 400)) faults.push(`tone.wav peaks at ${peak}, not half of full scale`);
  if (!near(hertz, 440, 10)) faults.push(`tone.wav is a ${hertz.toFixed(1)} Hz tone, not 440 Hz`);
  if (unequal) faults.push(`tone.wav's channels differ in ${unequal} frames`);
}

async function checkReferenceOutput(dir) {
  const faults = [];
  const files = { 'frame.jpg': checkJpeg, 'frames.y4m': checkY4m, 'tone.wav': checkWav };
  for (const [name, check] of Object.entries(files)) {
    const file = path.join(dir, name);
    if (!fs.existsSync(file)) faults.push(`${name} was not written`);
    else await check(file, faults);
  }
  return faults;
}

module.exports = { checkReferenceOutput };
