'use strict';
// Where the benchmarks find what they measure: the addon and the stand-in of
// one build folder (build/, or KQMEDIA_BUILD_DIR), and the bench-only module.
const path = require('node:path');
const { root, buildDir: buildFolder, libraries } = require('../../scripts/common');

const buildDir = buildFolder('host');
const { main, reference } = libraries(buildDir);

module.exports = {
  root,
  buildDir,
  addon: path.join(buildDir, 'Release', 'kqmedia.node'),
  standin: main,
  // The reference media library (media/), which composes real pictures.
  reference,
  nativeDir: path.join(buildDir, 'bench-native'),
  native: path.join(buildDir, 'bench-native', 'kqbench.node'),
  resultsDir: path.join(root, 'bench', 'results'),
};
