'use strict';
// Run in a project that installed kqmedia: loads it as that project would,
// composes one frame through kqmedia/session against the media library named
// by argv[2], and prints what it found as one JSON line after "@@", or writes
// it to the file argv[3] (Node.js under Wine cannot write to a pipe).
const fs = require('node:fs');
const { createRequire } = require('node:module');
const os = require('node:os');
const path = require('node:path');

const appRequire = createRequire(path.join(process.cwd(), 'package.json'));
const kq = appRequire('kqmedia');
const { open, decodeDataUrl } = appRequire('kqmedia/session');
const pkg = path.dirname(appRequire.resolve('kqmedia/package.json'));

// The binary this process has mapped, as the host reports it.
function mapped() {
  try {
    const objects = process.report.getReport().sharedObjects || [];
    return objects.find((f) => /kqmedia\.node$/.test(f)) || null;
  } catch {
    return null;
  }
}

const context = open({ libPath: process.argv[2], contextText: { outputDir: os.tmpdir() } });
let picture;
try {
  const composition = context.composition({ width: 64, height: 32 });
  composition.background({ trackStyle: 1, imgName: 'color', imgValue: '#2050c0', dstWidth: 64, dstHeight: 32 });
  composition.compose([{ x: 8, y: 8, dstWidth: 16, dstHeight: 16, srcWidth: 16, srcHeight: 16, nYStride: 16,
    nUStride: 8, nVStride: 8, pY: Buffer.alloc(256, 235), pU: Buffer.alloc(64, 128), pV: Buffer.alloc(64, 128) }]);
  picture = decodeDataUrl(composition.picture());
  composition.close();
} finally {
  context.close();
}
const located = require(path.join(pkg, 'binding.js')).locate(pkg);
const found = JSON.stringify({
  names: Object.keys(kq), located, mapped: mapped(), pictureBytes: picture.length,
  platform: process.platform, arch: process.arch, version: process.version,
});
if (process.argv[3]) fs.writeFileSync(process.argv[3], found);
else console.log(`@@${found}`);
