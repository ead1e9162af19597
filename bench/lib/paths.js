'use strict';
// Where the benchmarks find what they measure: the addon and the stand-in of
// one build folder (build/, or KQMEDIA_BUILD_DIR), and the bench-only module.
const path = require('node:path');
const { root, buildDir: buildFolder } = require('../../scripts/common');

const buildDir = buildFolder('host');
const isWindows = process.platform === 'win32';

module.exports = {
  root,
  buildDir,
  addon: path.join(buildDir, 'Release', 'kqmedia.node'),
  standin: path.join(buildDir, 'medialib', isWindows ? 'kqstandin.dll' : 'libkqstandin.so'),
  // The reference media library (media/), which composes real pictures.
  reference: path.join(buildDir, 'media', isWindows ? 'libkqmedia_ref.dll' : 'libkqmedia_ref.so'),
  nativeDir: path.join(buildDir, 'bench-native'),
  native: path.join(buildDir, 'bench-native', 'kqbench.node'),
  resultsDir: path.join(root, 'bench', 'results'),
};
